# Fuzz target of the varstore walks over exported package lists (libFuzzer,
# clang only), also run as a test over a fixed number of generated inputs.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()

add_executable(fuzz_formset_varstores ${CMAKE_CURRENT_LIST_DIR}/formset_varstores_fuzz.cpp)
target_compile_options(fuzz_formset_varstores PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_formset_varstores PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_formset_varstores PRIVATE setup_host setup_driver setup_components)
add_test(NAME fuzz.formset_varstores COMMAND fuzz_formset_varstores -runs=20000 -seed=1 -max_len=512)
set_tests_properties(fuzz.formset_varstores PROPERTIES LABELS fuzz/defaults)
