# libFuzzer targets (clang only) and their CTest runs.
#
#   setup_fuzz_target(fuzz_x x_fuzz.cpp LABEL fuzz/area RUNS 20000 MAX_LEN 512
#                     [CORPUS x_corpus])
#
# builds fuzz_x from the source beside the calling tests.cmake and adds two
# tests: the replay of every seed in the corpus folder (when there is one),
# and a short run of RUNS generated inputs grown from those seeds, with a
# fixed seed so that CI runs the same inputs each time.
#
# The targets check the driver's pool themselves (what the driver allocates
# is host pool, counted block by block). LeakSanitizer stays off: the host
# platform keeps bookkeeping across inputs (recently freed addresses, parsed
# packages), which it would take for a leak and scan the heap after every
# input. Long runs pass -detect_leaks=0 for the same reason.
function(setup_fuzz_target target source)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(FUZZ "" "LABEL;RUNS;MAX_LEN;CORPUS" "" ${ARGN})
  set(dir ${CMAKE_CURRENT_LIST_DIR})
  add_executable(${target} ${dir}/${source})
  # One target that builds them all, so that the fuzz preset never misses one.
  if(NOT TARGET fuzz_targets)
    add_custom_target(fuzz_targets)
  endif()
  add_dependencies(fuzz_targets ${target})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE setup_host setup_driver setup_components)

  set(options -detect_leaks=0 -runs=${FUZZ_RUNS} -seed=1 -max_len=${FUZZ_MAX_LEN})
  string(REGEX REPLACE "^fuzz_" "fuzz." test ${target})
  set(tests ${test})
  if(FUZZ_CORPUS)
    file(GLOB seeds ${dir}/${FUZZ_CORPUS}/*)
    list(JOIN seeds "," seed_list)
    add_test(NAME ${test}.replay COMMAND ${target} -detect_leaks=0 ${seeds})
    list(APPEND options -seed_inputs=${seed_list})
    list(APPEND tests ${test}.replay)
  endif()
  add_test(NAME ${test} COMMAND ${target} ${options})
  set_tests_properties(${tests} PROPERTIES LABELS ${FUZZ_LABEL})
endfunction()
