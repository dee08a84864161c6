# The tree keeps one format, the one .clang-format states. Another version of
# clang-format formats some lines differently, so only version 14 judges it.
find_program(FIVESUM_CLANG_FORMAT NAMES clang-format-14 clang-format)
set(format_usable OFF)
if(FIVESUM_CLANG_FORMAT)
  execute_process(COMMAND ${FIVESUM_CLANG_FORMAT} --version OUTPUT_VARIABLE format_version ERROR_QUIET)
  if(format_version MATCHES "version 14\\.")
    set(format_usable ON)
  endif()
endif()
file(GLOB_RECURSE formatted_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp
  ${PROJECT_SOURCE_DIR}/tests/*.h ${PROJECT_SOURCE_DIR}/tests/*.cpp
  ${PROJECT_SOURCE_DIR}/check/*.h ${PROJECT_SOURCE_DIR}/check/*.cpp ${PROJECT_SOURCE_DIR}/testkit/*.h
  ${PROJECT_SOURCE_DIR}/fuzz/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.c)
if(format_usable)
  add_test(NAME source_format COMMAND ${FIVESUM_CLANG_FORMAT} --dry-run --Werror ${formatted_sources})
else()
  add_test(NAME source_format COMMAND ${CMAKE_COMMAND} -E echo "clang-format 14 not found")
  set_tests_properties(source_format PROPERTIES SKIP_REGULAR_EXPRESSION "not found")
endif()
