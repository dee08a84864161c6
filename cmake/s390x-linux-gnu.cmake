# Big-endian 64-bit IBM Z Linux (package g++-s390x-linux-gnu), run under
# qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(cross_triple s390x-linux-gnu)
set(cross_emulator qemu-s390x)
set(cross_loader lib/ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
