# Every folder under tests/ that holds *_test.cpp files becomes one GoogleTest
# executable, labelled by its path (tests/driver/hii -> driver/hii). Shared
# fixtures live in tests/support/ and link into every test. A folder may also
# hold a tests.cmake fragment for tests of another kind (firmware, scripts).
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB_RECURSE _support CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
if(_support)
  add_library(setup_test_support STATIC ${_support})
  target_link_libraries(setup_test_support PUBLIC setup_host setup_driver setup_components GTest::gtest)
else()
  add_library(setup_test_support INTERFACE)
  target_link_libraries(setup_test_support INTERFACE setup_host setup_driver setup_components GTest::gtest)
endif()
target_include_directories(setup_test_support INTERFACE ${PROJECT_SOURCE_DIR})

file(GLOB_RECURSE _test_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*_test.cpp)
set(_test_dirs "")
foreach(f IN LISTS _test_files)
  get_filename_component(d ${f} DIRECTORY)
  list(APPEND _test_dirs ${d})
endforeach()
list(REMOVE_DUPLICATES _test_dirs)
list(SORT _test_dirs)

foreach(d IN LISTS _test_dirs)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${d})
  string(REPLACE "/" "_" exe "tests_${rel}")
  file(GLOB _srcs CONFIGURE_DEPENDS ${d}/*_test.cpp)
  add_executable(${exe} ${_srcs})
  target_link_libraries(${exe} PRIVATE setup_test_support GTest::gtest_main)
  setup_warnings(${exe})
  target_compile_definitions(${exe} PRIVATE SETUP_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                            SETUP_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # NO_PRETTY_VALUES: a case is named by its name, not by a dump of its bytes.
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES LABELS ${rel})
endforeach()

include(cmake/fuzz_target.cmake)

file(GLOB_RECURSE _test_fragments CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/tests.cmake)
list(SORT _test_fragments)
foreach(fragment IN LISTS _test_fragments)
  include(${fragment})
endforeach()
