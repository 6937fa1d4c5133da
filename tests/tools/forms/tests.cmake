# The forms compiler's encoding rules and the dump tool on every built package.
add_test(NAME tools/forms/compiler
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/forms_tools_test.py ${SETUP_GENERATED_DIR}/content)
set_tests_properties(tools/forms/compiler PROPERTIES LABELS tools/forms)
