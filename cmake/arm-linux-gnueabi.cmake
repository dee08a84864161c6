# 32-bit ARM Linux, Debian's armel (package g++-arm-linux-gnueabi): ARMv5TE
# without a floating-point unit, so that single-precision arithmetic is done
# by libgcc's soft-float routines; run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(cross_triple arm-linux-gnueabi)
set(cross_emulator qemu-arm)
set(cross_loader lib/ld-linux.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
