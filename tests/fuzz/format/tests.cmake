# Fuzz target format (libFuzzer, clang only). The tests replay the seed
# corpus in format_corpus/ and then run a fixed number of generated inputs
# from it.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()

add_executable(fuzz_format ${CMAKE_CURRENT_LIST_DIR}/format_fuzz.cpp)
target_compile_options(fuzz_format PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_format PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_format PRIVATE setup_host setup_driver setup_components)
file(GLOB _seeds ${CMAKE_CURRENT_LIST_DIR}/format_corpus/*)
list(JOIN _seeds "," _seed_list)
add_test(NAME fuzz.format.replay COMMAND fuzz_format ${_seeds})
add_test(NAME fuzz.format COMMAND fuzz_format -runs=100000 -seed=1 -max_len=256 -seed_inputs=${_seed_list})
set_tests_properties(fuzz.format.replay fuzz.format PROPERTIES LABELS fuzz/format)
