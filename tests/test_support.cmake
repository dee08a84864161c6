# The tests' support library: starting the program as a process
# (process_runner.h). Included by every project that builds tests which start
# the program, with `test_support_launcher` naming what starts it, if anything.
add_library(test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/process_runner.cpp)
target_include_directories(test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(test_support PUBLIC GTest::gtest util)
if(test_support_launcher)
  target_compile_definitions(test_support PRIVATE FIVESUM_LAUNCHER=${test_support_launcher})
endif()
