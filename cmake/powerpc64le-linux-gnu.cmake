# Little-endian 64-bit POWER Linux (package g++-powerpc64le-linux-gnu), run
# under qemu-ppc64le.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(cross_triple powerpc64le-linux-gnu)
set(cross_emulator qemu-ppc64le)
set(cross_loader lib/ld64.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
