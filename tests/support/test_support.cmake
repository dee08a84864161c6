# The tests' support library: starting the program as a process
# (process_runner.h), a shell session around it, and what /proc says of a
# process. Included by every project that builds tests which start the
# program; `test_support_launcher` names what starts it, as C++ string
# literals separated by commas, or is empty where the program runs as it is.
add_library(test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/process_runner.cpp ${CMAKE_CURRENT_LIST_DIR}/process_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_session.cpp)
target_include_directories(test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The tests feed the program with the program's own writing on a descriptor:
# in the program's build, the very objects it is linked from; the Wine and
# WASI tests, programs of this machine built apart, compile them for it.
if(TARGET fivesum_descriptor_io)
  target_link_libraries(test_support PUBLIC fivesum_descriptor_io)
else()
  set(console_dir ${CMAKE_CURRENT_LIST_DIR}/../../src/console)
  target_sources(test_support PRIVATE ${console_dir}/descriptor_io-posix.cpp)
  target_include_directories(test_support PUBLIC ${console_dir})
endif()
target_link_libraries(test_support PUBLIC GTest::gtest util)
target_compile_definitions(test_support PRIVATE "FIVESUM_LAUNCHER=${test_support_launcher}")
