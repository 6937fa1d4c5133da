# The reset and exit tests call through a frame built as the driver is built
# (no exceptions, UEFI calling convention) to prove that the host's unwinding
# passes through driver code.
if(TARGET tests_platform_host)
  set(_frame ${CMAKE_CURRENT_LIST_DIR}/driver_frame.cpp)
  target_sources(tests_platform_host PRIVATE ${_frame})
  set_source_files_properties(${_frame} PROPERTIES COMPILE_OPTIONS "${SETUP_FREESTANDING_FLAGS}")
endif()
