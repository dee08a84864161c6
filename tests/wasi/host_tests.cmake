# Tests of the WASI module as a process. A module cannot start one, so the
# tests that do are built for this machine, as a project of their own
# (tests/wasi/CMakeLists.txt), and start the module under Node; their tests
# join this build's. The unit tests above run as modules themselves.
include(ExternalProject)

# The parts of the program, built for this machine too: a test compares the
# module's line with theirs.
set(core_sources)
foreach(wing fivesum_core fivesum_scanners)
  get_target_property(sources ${wing} SOURCES)
  get_target_property(wing_dir ${wing} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${wing_dir}/)
  list(APPEND core_sources ${sources})
endforeach()
string(REPLACE ";" "|" core_sources "${core_sources}")
string(REPLACE ";" "|" launcher "${CMAKE_CROSSCOMPILING_EMULATOR}")

set(host_tests_dir ${PROJECT_BINARY_DIR}/wasi-host-tests)
ExternalProject_Add(wasi_host_tests
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
  BINARY_DIR ${host_tests_dir}
  LIST_SEPARATOR |
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DFIVESUM_MODULE=$<TARGET_FILE:fivesum>
    -DFIVESUM_MODULE_LAUNCHER=${launcher}
    -DFIVESUM_CORE_SOURCES=${core_sources}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS fivesum)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${host_tests_dir}/CTestTestfile.cmake)

# A header WASI lacks is missing, not taken from this machine's C library.
separate_arguments(module_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
add_test(NAME wasi_lacks_what_wasi_lacks
  COMMAND ${CMAKE_CXX_COMPILER} --target=${CMAKE_CXX_COMPILER_TARGET} ${module_flags} -fsyntax-only
          ${CMAKE_CURRENT_LIST_DIR}/lacking_header.cpp)
set_tests_properties(wasi_lacks_what_wasi_lacks PROPERTIES PASS_REGULAR_EXPRESSION "'termios.h' file not found")

# The runner uses only what Node 18's WASI has: a unit test module, run by it
# under that WASI, passes.
add_test(NAME wasi_runner_under_node_18_wasi
  COMMAND ${FIVESUM_NODE} --require ${CMAKE_CURRENT_LIST_DIR}/node18_wasi.cjs ${PROJECT_SOURCE_DIR}/cmake/wasi-run.mjs
          $<TARGET_FILE:number_writer_test> --gtest_brief=1)
