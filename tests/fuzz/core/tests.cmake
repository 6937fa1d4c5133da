# Fuzz target odd_variables (libFuzzer, clang only). The tests replay the seed
# corpus in odd_variables_corpus/ and then run a fixed number of generated inputs
# from it. The host pool remembers every freed address (to report double
# frees), so heap leak checks are off; the target checks the pool itself.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()

add_executable(fuzz_odd_variables ${CMAKE_CURRENT_LIST_DIR}/odd_variables_fuzz.cpp)
target_compile_options(fuzz_odd_variables PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_odd_variables PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_odd_variables PRIVATE setup_host setup_driver setup_components)
file(GLOB _seeds ${CMAKE_CURRENT_LIST_DIR}/odd_variables_corpus/*)
list(JOIN _seeds "," _seed_list)
add_test(NAME fuzz.odd_variables.replay COMMAND fuzz_odd_variables ${_seeds})
add_test(NAME fuzz.odd_variables COMMAND fuzz_odd_variables -detect_leaks=0 -runs=10 -seed=1 -max_len=2048 -seed_inputs=${_seed_list})
set_tests_properties(fuzz.odd_variables.replay fuzz.odd_variables PROPERTIES LABELS fuzz/core)
