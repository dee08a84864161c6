# Little-endian 64-bit MIPS Linux (package g++-mips64el-linux-gnuabi64), run
# under qemu-mips64el. Its loader alone lies in lib64; the libraries in lib.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(cross_triple mips64el-linux-gnuabi64)
set(cross_emulator qemu-mips64el)
set(cross_loader lib64/ld.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
