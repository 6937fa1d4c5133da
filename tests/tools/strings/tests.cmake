# The string compiler's own checks (malformed sources, carried ids, skips).
add_test(NAME tools/strings/compiler
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/strings_compiler_test.py)
set_tests_properties(tools/strings/compiler PROPERTIES LABELS tools/strings)
