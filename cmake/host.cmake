# Host build: driver and components as static libraries, the host emulation,
# tests, tools and setup-sim; the firmware images as a sub-build.
option(SETUP_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
option(SETUP_WITH_FIRMWARE "Also build the PE32+ images and the firmware tests" ON)

if(SETUP_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
# Long fuzz runs: every library gets libFuzzer's coverage hooks, so the fuzz
# targets are guided by the driver's own branches, not only their own.
option(SETUP_FUZZ_COVERAGE "Instrument all code for libFuzzer's coverage guidance" OFF)
if(SETUP_FUZZ_COVERAGE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

add_library(setup_driver STATIC ${SETUP_DRIVER_SOURCES} ${SETUP_DRIVER_GENERATED_SOURCES})
setup_freestanding(setup_driver)

add_library(setup_components STATIC ${SETUP_COMPONENT_SOURCES})
setup_freestanding(setup_components)
# The components name the form questions through content/question_ids.h.
if(SETUP_DRIVER_GENERATED_TARGETS)
  add_dependencies(setup_components ${SETUP_DRIVER_GENERATED_TARGETS})
endif()

file(GLOB_RECURSE SETUP_HOST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/host/*.cpp)
# The host side of the driver's arch interface is linked after the driver.
file(GLOB_RECURSE SETUP_HOST_ARCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/host/arch/*.cpp)
list(REMOVE_ITEM SETUP_HOST_SOURCES ${SETUP_HOST_ARCH_SOURCES})
add_library(setup_host STATIC ${SETUP_HOST_SOURCES})
target_include_directories(setup_host PUBLIC ${PROJECT_SOURCE_DIR} ${SETUP_GENERATED_DIR})
target_link_libraries(setup_host PUBLIC setup_components)
setup_warnings(setup_host)
# Host sources include the generated content headers.
if(SETUP_DRIVER_GENERATED_TARGETS)
  add_dependencies(setup_host ${SETUP_DRIVER_GENERATED_TARGETS})
endif()

add_library(setup_host_arch STATIC ${SETUP_HOST_ARCH_SOURCES})
target_link_libraries(setup_host_arch PUBLIC setup_host)
setup_warnings(setup_host_arch)
target_link_libraries(setup_driver INTERFACE setup_host_arch)

if(SETUP_WITH_FIRMWARE)
  include(ExternalProject)
  # The built-in machine for the companion driver, written by tools/profile_export.
  set(SETUP_COMPANION_PROFILE ${SETUP_GENERATED_DIR}/companion_profile_data.cpp)
  ExternalProject_Add(uefi_images
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/uefi
    CMAKE_ARGS -G Ninja
               -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/uefi-toolchain.cmake
               -DSETUP_TARGET=uefi
               -DSETUP_COMPANION_PROFILE=${SETUP_COMPANION_PROFILE}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  set(SETUP_UEFI_IMAGE_DIR ${PROJECT_BINARY_DIR}/uefi/firmware)
endif()

# Other folders with CMake lists of their own (tools, apps, firmware tests).
foreach(dir tools apps)
  file(GLOB _lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
  list(SORT _lists)
  foreach(list_file IN LISTS _lists)
    get_filename_component(sub ${list_file} DIRECTORY)
    add_subdirectory(${sub})
  endforeach()
endforeach()

enable_testing()
include(cmake/tests.cmake)
