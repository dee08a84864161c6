# Fails unless PROGRAM's version resource holds every NAME=VALUE of ENTRIES
# (separated by "|"), as Explorer's Properties, Details shows them: in
# UTF-16, each name followed by its value.
cmake_minimum_required(VERSION 3.25)
# Bytes that only look like text hold brackets and semicolons, which would
# merge the list's items.
file(STRINGS "${PROGRAM}" strings ENCODING UTF-16LE REGEX "^[^][;\\]+$")
string(REPLACE "|" ";" entries "${ENTRIES}")
set(wrong)
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^([^=]+)=(.*)$" entry "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(expected "${CMAKE_MATCH_2}")
  list(FIND strings "${name}" at)
  set(found "(none)")
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET strings ${at} found)
  endif()
  message(STATUS "${name}: ${found}")
  if(NOT found STREQUAL expected)
    list(APPEND wrong "${name} is \"${found}\", not \"${expected}\"")
  endif()
endforeach()
if(wrong)
  list(JOIN wrong "; " wrong)
  message(FATAL_ERROR "${PROGRAM}'s version resource: ${wrong}")
endif()
