# String packages: compiles the language files of this folder into the
# constant string package array and the named string ids.
set(_strings_dir ${CMAKE_CURRENT_LIST_DIR})
set(_strings_tool_dir ${PROJECT_SOURCE_DIR}/tools/strings)
set(_strings_out ${SETUP_GENERATED_DIR}/content)
file(GLOB _strings_sources CONFIGURE_DEPENDS ${_strings_dir}/*.txt)
option(SETUP_STRINGS_STRICT "Fail the build when a translation is missing or incomplete" ON)
set(_strings_flags "")
if(SETUP_STRINGS_STRICT)
  set(_strings_flags --strict)
endif()

add_custom_command(
  OUTPUT ${_strings_out}/string_packages.cpp ${_strings_out}/string_ids.h ${_strings_out}/string_packages.bin
  COMMAND ${Python3_EXECUTABLE} ${_strings_tool_dir}/strings_compiler.py build ${_strings_dir}
          --cpp ${_strings_out}/string_packages.cpp
          --header ${_strings_out}/string_ids.h
          --bin ${_strings_out}/string_packages.bin
          ${_strings_flags}
  DEPENDS ${_strings_sources} ${_strings_tool_dir}/strings_compiler.py ${_strings_tool_dir}/string_source.py
          ${PROJECT_SOURCE_DIR}/tools/hii/generated_file.py
  COMMENT "Compiling string packages"
  VERBATIM)

add_custom_target(setup_strings DEPENDS ${_strings_out}/string_packages.cpp ${_strings_out}/string_ids.h)
list(APPEND SETUP_DRIVER_GENERATED_SOURCES ${_strings_out}/string_packages.cpp ${_strings_out}/string_ids.h)
list(APPEND SETUP_DRIVER_GENERATED_TARGETS setup_strings)
