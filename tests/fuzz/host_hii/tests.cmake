# Fuzz target of the host HII platform's parsers (libFuzzer, clang only),
# also run as a test over a fixed number of generated inputs.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()

add_executable(fuzz_host_hii_parsers ${CMAKE_CURRENT_LIST_DIR}/hii_parsers_fuzz.cpp)
target_compile_options(fuzz_host_hii_parsers PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_host_hii_parsers PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_host_hii_parsers PRIVATE setup_host setup_driver setup_components)
add_test(NAME fuzz.host_hii_parsers COMMAND fuzz_host_hii_parsers -runs=20000 -seed=1 -max_len=512)
set_tests_properties(fuzz.host_hii_parsers PROPERTIES LABELS fuzz/host_hii)
