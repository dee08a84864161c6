# Tests of the cross-compiled program. GoogleTest has no MinGW build, so the
# program is driven under Wine by Linux test programs, built by the host
# compiler as a project of their own (tests/windows/CMakeLists.txt) whose
# tests join this build's.
include(ExternalProject)

# The Windows program of the console tests, which types at the program on a
# console and reads the screen (console_driver.cpp).
add_executable(console_driver ${CMAKE_CURRENT_LIST_DIR}/console_driver.cpp)
target_link_options(console_driver PRIVATE -municode -static)
target_link_libraries(console_driver PRIVATE fivesum_flags)
# A log writer of the tests' own, a second Windows program that appends to
# the file the program shares with its input.
add_executable(appender ${CMAKE_CURRENT_LIST_DIR}/appender.cpp)
target_link_libraries(appender PRIVATE fivesum_flags)
target_link_options(appender PRIVATE -municode -static)
# The calls under the rule for the input's own file, checked one by one.
add_executable(shared_file_contracts ${CMAKE_CURRENT_LIST_DIR}/shared_file_contracts.cpp)
target_link_libraries(shared_file_contracts PRIVATE fivesum_flags fivesum_console)
target_link_options(shared_file_contracts PRIVATE -municode -static)

set(wine_tests_dir ${PROJECT_BINARY_DIR}/wine-tests)
ExternalProject_Add(wine_tests
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
  BINARY_DIR ${wine_tests_dir}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DFIVESUM_EXE=$<TARGET_FILE:fivesum>
    -DCONSOLE_DRIVER=$<TARGET_FILE:console_driver>
    -DAPPENDER_EXE=$<TARGET_FILE:appender>
    -DCONTRACTS_EXE=$<TARGET_FILE:shared_file_contracts>
    -DFIVESUM_README=${PROJECT_BINARY_DIR}/packaging/README.txt
    -DWINE_PREFIX=${PROJECT_BINARY_DIR}/wineprefix
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS fivesum console_driver appender shared_file_contracts)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${wine_tests_dir}/CTestTestfile.cmake)

# A program that needs a DLL of the compiler's (libstdc++, libgcc, winpthread)
# would not start on a Windows without one beside it.
add_test(NAME imports_only_system_dlls
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:fivesum>
          -P ${CMAKE_CURRENT_LIST_DIR}/imports_only_system_dlls.cmake)

# What Windows shows of the program, from the project and its licence.
add_test(NAME version_resource
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:fivesum>
          "-DENTRIES=ProductName=${PROJECT_NAME}|FileVersion=${PROJECT_VERSION}|ProductVersion=${PROJECT_VERSION}|LegalCopyright=${FIVESUM_COPYRIGHT_LINE}|OriginalFilename=${PROJECT_NAME}.exe|FileDescription=${PROJECT_DESCRIPTION}"
          -P ${CMAKE_CURRENT_LIST_DIR}/version_resource.cmake)

# What the zip of this build holds.
include(${CMAKE_CURRENT_LIST_DIR}/../packages.cmake)
