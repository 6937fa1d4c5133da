# Fuzz target of the launchers' device paths (libFuzzer, clang only), also run
# as a test over a fixed number of generated inputs.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()

add_executable(fuzz_device_path ${CMAKE_CURRENT_LIST_DIR}/device_path_fuzz.cpp)
target_compile_options(fuzz_device_path PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_device_path PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_device_path PRIVATE setup_host setup_driver setup_components)
add_test(NAME fuzz.device_path COMMAND fuzz_device_path -runs=200000 -seed=1 -max_len=128)
set_tests_properties(fuzz.device_path PROPERTIES LABELS fuzz/launch)
