# setup-sim: the session as a library in a GoogleTest executable, and the
# program itself run from key scripts and through a pseudo-terminal.
if(TARGET tests_apps_setup_sim AND TARGET setup_sim_core)
  target_link_libraries(tests_apps_setup_sim PRIVATE setup_sim_core)
endif()
if(TARGET setup-sim)
  add_test(NAME apps/setup_sim.program
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/setup_sim_program_test.py $<TARGET_FILE:setup-sim>)
  set_tests_properties(apps/setup_sim.program PROPERTIES LABELS apps/setup_sim TIMEOUT 300)
endif()
