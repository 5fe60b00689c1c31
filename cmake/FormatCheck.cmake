# Fails when a source file differs from what .clang-format makes of it.
set(sources)
foreach(folder data framework catalogue records query lending attachments reports stats admin app tests bench fuzz)
  file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
  list(APPEND sources ${found})
endforeach()
execute_process(
  COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${sources}
  WORKING_DIRECTORY "${SOURCE_DIR}"
  RESULT_VARIABLE result
  ERROR_VARIABLE problems)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Formatting differs from .clang-format (run clang-format -i on these files):\n${problems}")
endif()
