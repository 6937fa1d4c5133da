# Fuzz targets of the HII support layer (libFuzzer, clang only). Each is also
# run as a test over a fixed number of generated inputs.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()

add_executable(fuzz_config_header ${CMAKE_CURRENT_LIST_DIR}/config_header_fuzz.cpp)
target_compile_options(fuzz_config_header PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_config_header PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_config_header PRIVATE setup_host setup_driver setup_components)
add_test(NAME fuzz.config_header COMMAND fuzz_config_header -runs=20000 -seed=1 -max_len=256)
set_tests_properties(fuzz.config_header PROPERTIES LABELS fuzz/hii)
