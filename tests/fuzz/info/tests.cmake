# Fuzz target smbios_fill (libFuzzer, clang only). The tests replay the seed
# corpus in smbios_fill_corpus/ and then run a fixed number of generated inputs
# from it. The host pool remembers every freed address (to report double
# frees), so heap leak checks are off; the target checks the pool itself.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()

add_executable(fuzz_smbios_fill ${CMAKE_CURRENT_LIST_DIR}/smbios_fill_fuzz.cpp)
target_compile_options(fuzz_smbios_fill PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_smbios_fill PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_smbios_fill PRIVATE setup_host setup_driver setup_components)
file(GLOB _seeds ${CMAKE_CURRENT_LIST_DIR}/smbios_fill_corpus/*)
list(JOIN _seeds "," _seed_list)
add_test(NAME fuzz.smbios_fill.replay COMMAND fuzz_smbios_fill ${_seeds})
add_test(NAME fuzz.smbios_fill COMMAND fuzz_smbios_fill -detect_leaks=0 -runs=20000 -seed=1 -max_len=1024 -seed_inputs=${_seed_list})
set_tests_properties(fuzz.smbios_fill.replay fuzz.smbios_fill PROPERTIES LABELS fuzz/info)
