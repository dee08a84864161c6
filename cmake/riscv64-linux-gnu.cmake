# 64-bit RISC-V Linux (package g++-riscv64-linux-gnu), run under qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(cross_triple riscv64-linux-gnu)
set(cross_emulator qemu-riscv64)
set(cross_loader lib/ld-linux-riscv64-lp64d.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
