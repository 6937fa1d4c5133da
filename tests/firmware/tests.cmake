# Firmware tests: each script boots OVMF under QEMU with the PE32+ images of
# the uefi sub-build (built by `cmake --build --preset host`) and reads the
# serial console. No processor acceleration is assumed: a boot takes about
# ten seconds, and the harness bounds every run.
if(NOT SETUP_WITH_FIRMWARE OR NOT DEFINED SETUP_UEFI_IMAGE_DIR)
  return()
endif()

file(GLOB _firmware_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.py)
list(SORT _firmware_tests)
foreach(script IN LISTS _firmware_tests)
  get_filename_component(name ${script} NAME_WE)
  string(REGEX REPLACE "_test$" "" name ${name})
  add_test(NAME firmware.${name}
           COMMAND ${Python3_EXECUTABLE} ${script} ${SETUP_UEFI_IMAGE_DIR} $<TARGET_FILE:profile_tool>)
  set_tests_properties(firmware.${name} PROPERTIES
                       LABELS firmware
                       TIMEOUT 600
                       FAIL_REGULAR_EXPRESSION "FAIL:")
endforeach()
