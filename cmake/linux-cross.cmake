# Shared part of the Linux cross toolchains: Debian's cross compiler for
# `cross_triple` (package g++-<triple>), with libraries and headers from its
# tree only. Every program, the tests included, is linked statically, so
# qemu-user runs it without a copy of the target's shared libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${cross_triple}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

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
