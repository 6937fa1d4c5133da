# The warnings every target of ours is built with.
set(SETUP_WARNING_FLAGS
  -Wall -Wextra
  -Wno-unused-parameter     # protocol slots take arguments they may not use
)
function(setup_warnings target)
  target_compile_options(${target} PRIVATE ${SETUP_WARNING_FLAGS})
endfunction()

# Flags for code that runs inside firmware: the driver and the platform
# components. The same sources are built for the host, so the host build holds
# them to the same rules.
set(SETUP_FREESTANDING_FLAGS
  -ffreestanding            # no hosted library is assumed
  -fno-exceptions           # firmware has no unwinder
  -fno-rtti                 # no type information tables in the image
  -fno-threadsafe-statics   # single-threaded boot services, no guard calls
  -nostdinc++               # only the compiler's C headers and our own
  ${SETUP_WARNING_FLAGS}
)
# On the host, ResetSystem and Exit leave the driver by unwinding through its
# frames (platform/host/reset.h): that needs unwind tables, exceptions or not.
if(NOT SETUP_TARGET STREQUAL "uefi")
  list(APPEND SETUP_FREESTANDING_FLAGS -funwind-tables)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # A global constructor would never run in firmware.
  list(APPEND SETUP_FREESTANDING_FLAGS -Werror=global-constructors -Werror=exit-time-destructors)
endif()

# Applies the freestanding rules to a target.
function(setup_freestanding target)
  target_compile_options(${target} PRIVATE ${SETUP_FREESTANDING_FLAGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
endfunction()
