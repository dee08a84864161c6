# The tests' support library: starting the program as a process
# (process_runner.h). Included by every project that builds tests which start
# the program; `test_support_launcher` names what starts it, as C++ string
# literals separated by commas, or is empty where the program runs as it is.
# The tests feed the program with the program's own writing on a descriptor.
add_library(test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/process_runner.cpp ${CMAKE_CURRENT_LIST_DIR}/process_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_session.cpp ${CMAKE_CURRENT_LIST_DIR}/../src/descriptor_io-posix.cpp)
target_include_directories(test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/../src)
target_link_libraries(test_support PUBLIC GTest::gtest util)
target_compile_definitions(test_support PRIVATE "FIVESUM_LAUNCHER=${test_support_launcher}")
