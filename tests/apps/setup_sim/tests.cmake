# setup-sim: the session as a library in a GoogleTest executable, and the
# program itself run from key scripts and through a pseudo-terminal (one
# CTest test per group, so that they run side by side).
if(TARGET tests_apps_setup_sim AND TARGET setup_sim_core)
  target_link_libraries(tests_apps_setup_sim PRIVATE setup_sim_core)
endif()
if(TARGET setup-sim)
  # The kill tests of the three defaults actions run side by side too.
  foreach(group KeyScripts Terminal Passwords MachineData PlatformRequests ReplicatedSetup NetworkSettings PlatformDevices Tpm DrivePasswords Saves
                KillDuringSaves.test_apply_factory_defaults
                KillDuringSaves.test_apply_custom_defaults KillDuringSaves.test_save_custom_defaults)
    add_test(NAME apps/setup_sim.${group}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/setup_sim_program_test.py
                     $<TARGET_FILE:setup-sim> ${group})
    set_tests_properties(apps/setup_sim.${group} PROPERTIES LABELS apps/setup_sim TIMEOUT 1500)
  endforeach()
endif()
