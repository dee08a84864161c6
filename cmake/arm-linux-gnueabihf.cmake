# 32-bit ARM Linux, Debian's armhf (package g++-arm-linux-gnueabihf): ARMv7
# with VFPv3-D16 floating point; run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(cross_triple arm-linux-gnueabihf)
set(cross_emulator qemu-arm)
set(cross_loader lib/ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
