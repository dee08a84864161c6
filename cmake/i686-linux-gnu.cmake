# 32-bit x86 Linux (package g++-i686-linux-gnu); its programs run natively
# on a 64-bit x86 machine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(cross_triple i686-linux-gnu)
set(cross_loader lib/ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
