# Collects the driver's sources. Each subsystem folder may hold a *.cmake
# fragment that generates content (string packages, forms) at build time and
# appends the generated files to SETUP_DRIVER_GENERATED_SOURCES and the custom
# target that makes them to SETUP_DRIVER_GENERATED_TARGETS (targets in other
# folders, such as the firmware objects, depend on those targets).
file(GLOB_RECURSE SETUP_DRIVER_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/driver/*.cpp)
file(GLOB_RECURSE SETUP_COMPONENT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/components/*.cpp)
set(SETUP_DRIVER_GENERATED_SOURCES "")
set(SETUP_DRIVER_GENERATED_TARGETS "")
set(SETUP_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${SETUP_GENERATED_DIR})
file(GLOB_RECURSE _setup_driver_fragments CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/driver/*.cmake)
list(SORT _setup_driver_fragments)
foreach(fragment IN LISTS _setup_driver_fragments)
  include(${fragment})
endforeach()
