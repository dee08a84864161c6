# Builds the program as a WebAssembly module for WASI (wasm32-wasi) with
# Debian's clang-14 and lld-14 (packages clang-14, lld-14, wasi-libc,
# libc++-14-dev-wasm32, libc++abi-14-dev-wasm32, libclang-rt-14-dev-wasm32),
# run by Node's built-in WASI (package nodejs) through wasi-run.mjs.
set(CMAKE_SYSTEM_NAME WASI)  # Platform/WASI.cmake beside this file
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# GoogleTest's project enables C too, though it compiles none.
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
# Archives of wasm objects need an index that only LLVM's archiver writes.
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)

# The library's headers only: Debian's clang searches the host's /usr/include
# after the WASI headers, so a header WASI lacks would be taken silently from
# glibc. The order kept is the compiler's own: libc++, clang's, wasi-libc's.
# libc++abi here has no unwinder, so nothing may throw. WebAssembly's 128-bit
# SIMD, which every runtime the module is tested under has without a flag
# (Node since 16.4), lets the scanners' blocks be vector code, as on the
# other processors: a long reading takes about half the time.
set(wasi_headers /usr/include/wasm32-wasi)
set(CMAKE_CXX_FLAGS_INIT "-nostdlibinc -isystem ${wasi_headers}/c++/v1 -idirafter ${wasi_headers} -fno-exceptions -msimd128")
set(CMAKE_C_FLAGS_INIT "-nostdlibinc -idirafter ${wasi_headers}")
# The link line repeats the flags, whose headers mean nothing to the linker.
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wno-unused-command-line-argument)

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi ${wasi_headers})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The module runs under Node (18 or later, whose WASI needs no flag): the
# unit tests through this, the program as the process tests start it. Only
# the tests need it (tests/wasi/host_tests.cmake): an error here would be
# followed by CMake's own, about the build program, which is not missing.
find_program(FIVESUM_NODE node)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FIVESUM_NODE} ${CMAKE_CURRENT_LIST_DIR}/wasi-run.mjs)
