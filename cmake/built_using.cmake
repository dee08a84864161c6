# The .deb's Built-Using field for the static program: the source packages,
# with their versions, of the C and C++ libraries the compiler links into it.
find_program(DPKG_QUERY_PROGRAM dpkg-query)
if(NOT DPKG_QUERY_PROGRAM)
  return()
endif()
set(built_using "")
foreach(library libc.a libstdc++.a libgcc.a libgcc_eh.a)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}")
    continue()
  endif()
  file(REAL_PATH "${path}" path)
  execute_process(COMMAND ${DPKG_QUERY_PROGRAM} --search "${path}"
    OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT owner MATCHES "^([^:,]+(:[^:,]+)?): ")
    continue()
  endif()
  execute_process(COMMAND ${DPKG_QUERY_PROGRAM} --show "--showformat=\${source:Package} (= \${source:Version})"
    "${CMAKE_MATCH_1}" OUTPUT_VARIABLE source)
  list(APPEND built_using "${source}")
endforeach()
list(REMOVE_DUPLICATES built_using)
list(SORT built_using)
list(JOIN built_using ", " FIVESUM_BUILT_USING)
