# The usual hardening of a dynamically linked program: a position-independent
# executable, the stack protector, fortified C library calls, relocations
# made read-only (relro) once all are bound at start (bind-now). None of it
# touches the arithmetic.
# Each is added only where neither the packager's flags nor the compiler's
# defaults already hold one of its kind, so that theirs are never lowered.
# Fortifying checks a C library call only where the compiler knows the
# buffer's size and cannot prove the call within it; no call here is such
# (README.md says why), so hardening-check finds no checked call.
set_target_properties(fivesum fivesum_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
if(FIVESUM_SANITIZE)
  # The sanitizers check the calls themselves.
  return()
endif()

string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
set(given_compile_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
set(given_link_flags "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${build_type}}")

if(NOT given_compile_flags MATCHES "-f(no-)?stack-protector")
  foreach(target fivesum fivesum_core)
    target_compile_options(${target} PRIVATE -fstack-protector-strong)
  endforeach()
endif()

# Some compilers define _FORTIFY_SOURCE themselves when they optimise.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_FLAGS "${given_compile_flags} -O2")
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE\n#error\n#endif\nint main() {}" FIVESUM_NO_DEFAULT_FORTIFY)
cmake_pop_check_state()
if(FIVESUM_NO_DEFAULT_FORTIFY AND NOT given_compile_flags MATCHES "_FORTIFY_SOURCE")
  # The fortified functions need the optimiser.
  foreach(target fivesum fivesum_core)
    target_compile_options(${target} PRIVATE "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  endforeach()
endif()

# Relro and bind-now are two kinds: Debian's default LDFLAGS hold relro alone.
if(NOT given_link_flags MATCHES "-z,?(no)?relro")
  target_link_options(fivesum PRIVATE -Wl,-z,relro)
endif()
if(NOT given_link_flags MATCHES "-z,?(now|lazy)")
  target_link_options(fivesum PRIVATE -Wl,-z,now)
endif()
