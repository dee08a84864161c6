# Shared part of the Linux cross toolchains: Debian's cross compiler for
# `cross_triple` (package g++-<triple>), with libraries and headers from its
# tree only. The tests load the target's shared libraries from that tree,
# named in each test program, so that they run natively or under qemu-user
# as they lie; linked statically, GoogleTest's use of getaddrinfo draws a
# warning from the C library. The program itself is linked as FIVESUM_STATIC
# says.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${cross_triple}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-Wl,--dynamic-linker=/usr/${cross_triple}/${cross_loader} -Wl,-rpath,/usr/${cross_triple}/lib")

set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Foreign programs, tests and program under test alike, run through
# qemu-user (package qemu-user), named here: no binfmt registration is assumed.
if(cross_emulator)
  find_program(FIVESUM_CROSS_EMULATOR ${cross_emulator} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FIVESUM_CROSS_EMULATOR})
endif()
