# Forms: compiles the formset descriptions of this folder into the constant
# form package arrays (content/form_packages.cpp, declared through
# driver/content/form_packages.h) and the named question ids
# (content/question_ids.h), and the setup variables description into
# content/setup_variables_table.h. The .bin files are the same arrays for the
# dump tool (tools/forms/forms_dump.py).
set(_forms_dir ${CMAKE_CURRENT_LIST_DIR})
set(_forms_tool_dir ${PROJECT_SOURCE_DIR}/tools/forms)
set(_forms_out ${SETUP_GENERATED_DIR}/content)
set(_forms_vars ${PROJECT_SOURCE_DIR}/driver/content/setup_variables.def)
file(MAKE_DIRECTORY ${_forms_out})

add_custom_command(
  OUTPUT ${_forms_out}/setup_variables_table.h
  COMMAND ${Python3_EXECUTABLE} ${_forms_tool_dir}/setupvars.py ${_forms_vars} ${_forms_out}/setup_variables_table.h
  DEPENDS ${_forms_vars} ${_forms_tool_dir}/setupvars.py
  COMMENT "Generating the setup variables table"
  VERBATIM)

set(_forms_outputs
  ${_forms_out}/form_packages.cpp ${_forms_out}/form_packages_table.h ${_forms_out}/question_ids.h
  ${_forms_out}/UefiDrivers.bin ${_forms_out}/Advanced.bin ${_forms_out}/Security.bin ${_forms_out}/Main.bin)
add_custom_command(
  OUTPUT ${_forms_outputs}
  COMMAND ${Python3_EXECUTABLE} ${_forms_tool_dir}/formsc.py
          --variables ${_forms_vars}
          --cpp ${_forms_out}/form_packages.cpp
          --header ${_forms_out}/form_packages_table.h
          --ids ${_forms_out}/question_ids.h
          --bin-dir ${_forms_out}
          UefiDrivers=${_forms_dir}/uefi_drivers.forms
          Advanced=${_forms_dir}/advanced.forms
          Security=${_forms_dir}/security.forms
          Main=${_forms_dir}/main.forms
  DEPENDS ${_forms_vars} ${_forms_dir}/uefi_drivers.forms ${_forms_dir}/advanced.forms
          ${_forms_dir}/security.forms ${_forms_dir}/main.forms
          ${_forms_tool_dir}/formsc.py ${_forms_tool_dir}/setupvars.py
          ${PROJECT_SOURCE_DIR}/tools/hii/ifr.py ${PROJECT_SOURCE_DIR}/tools/hii/generated_file.py
          ${PROJECT_SOURCE_DIR}/uefi/hii/ifr.h
  COMMENT "Compiling the formsets"
  VERBATIM)

add_custom_target(setup_forms DEPENDS ${_forms_outputs} ${_forms_out}/setup_variables_table.h)
list(APPEND SETUP_DRIVER_GENERATED_SOURCES
  ${_forms_out}/form_packages.cpp ${_forms_out}/form_packages_table.h ${_forms_out}/question_ids.h
  ${_forms_out}/setup_variables_table.h)
list(APPEND SETUP_DRIVER_GENERATED_TARGETS setup_forms)
