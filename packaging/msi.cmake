# Run by cpack after it has made the zip (CPACK_POST_BUILD_SCRIPTS): the
# Windows installer, with the zip's files, beside it, built by msitools.
#
# The same bytes from every build: the product and package codes are derived
# from the version and the upgrade code, which stays the same for every
# version, so that a newer package replaces an older one; every time stamp is
# SOURCE_DATE_EPOCH's (packaging/cpack_config.cmake sets it and TZ=UTC, in
# which the cabinet's times are written). wixl writes the time it runs into
# the summary, so it runs under faketime, stopped at that time.
set(upgrade_code 0C3A8D18-AD14-46FF-8B10-5450E66D0607)

list(FILTER CPACK_PACKAGE_FILES INCLUDE REGEX "\\.zip$")
if(NOT CPACK_PACKAGE_FILES)
  return()
endif()
find_program(FIVESUM_WIXL wixl)
find_program(FIVESUM_MSIBUILD msibuild)
find_program(FIVESUM_FAKETIME faketime)
if(NOT FIVESUM_WIXL OR NOT FIVESUM_MSIBUILD OR NOT FIVESUM_FAKETIME)
  message(WARNING "wixl, msibuild or faketime not found, so cpack makes no MSI "
    "(Debian: apt-get install wixl msitools faketime)")
  return()
endif()
set(zip "${CPACK_PACKAGE_FILES}")
# The zip, still where cpack made it, goes to CPACK_PACKAGE_DIRECTORY next.
get_filename_component(msi_name "${zip}" NAME)
string(REGEX REPLACE "\\.zip$" ".msi" msi_name "${msi_name}")
set(msi "${CPACK_PACKAGE_DIRECTORY}/${msi_name}")
set(work "${CPACK_FIVESUM_MSI_WORK}")
file(REMOVE_RECURSE "${work}")
file(ARCHIVE_EXTRACT INPUT "${zip}" DESTINATION "${work}")
file(GLOB folder LIST_DIRECTORIES true "${work}/*")
file(GLOB files RELATIVE "${folder}" "${folder}/*")
list(SORT files)

string(UUID product_code NAMESPACE "${upgrade_code}" NAME "product ${CPACK_PACKAGE_VERSION}" TYPE SHA1 UPPER)
string(UUID package_code NAMESPACE "${upgrade_code}" NAME "package ${CPACK_PACKAGE_VERSION}" TYPE SHA1 UPPER)
set(components "")
set(component_refs "")
foreach(file IN LISTS files)
  string(MAKE_C_IDENTIFIER "${file}" id)
  # A component keeps its code from version to version, as Windows asks.
  string(UUID guid NAMESPACE "${upgrade_code}" NAME "component ${file}" TYPE SHA1 UPPER)
  string(APPEND components
    "          <Component Id=\"${id}\" Guid=\"${guid}\" Win64=\"yes\">\n"
    "            <File Id=\"${id}\" Name=\"${file}\" Source=\"${file}\" KeyPath=\"yes\"/>\n"
    "          </Component>\n")
  string(APPEND component_refs "      <ComponentRef Id=\"${id}\"/>\n")
endforeach()
file(READ "${CPACK_FIVESUM_SOURCE_DIR}/packaging/fivesum.wxs.in" template)
file(CONFIGURE OUTPUT "${work}/fivesum.wxs" CONTENT "${template}" @ONLY)
# The program's folder goes at the end of the system's PATH, and leaves it
# with the program ("=-*": set, removed on removal, the system's; "[~];":
# appended to what is there).
file(WRITE "${work}/Environment.idt"
  "Environment\tName\tValue\tComponent_\ns72\tl255\tL255\ts72\nEnvironment\tEnvironment\n"
  "PATH\t=-*PATH\t[~];[INSTALLDIR]\tfivesum_exe\n")

set(stopped_clock "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP time "%Y-%m-%d %H:%M:%S" UTC)
  set(stopped_clock "${FIVESUM_FAKETIME}" "${time}")
  execute_process(COMMAND touch -d "@$ENV{SOURCE_DATE_EPOCH}" ${files} WORKING_DIRECTORY "${folder}")
endif()
execute_process(COMMAND ${stopped_clock} "${FIVESUM_WIXL}" --arch x64 -o "${msi}" "${work}/fivesum.wxs"
  WORKING_DIRECTORY "${folder}" RESULT_VARIABLE failed)
if(NOT failed)
  execute_process(COMMAND ${stopped_clock} "${FIVESUM_MSIBUILD}" "${msi}" -i "${work}/Environment.idt"
    -s "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" "${CPACK_PACKAGE_VENDOR}" "x64;1033" "{${package_code}}"
    RESULT_VARIABLE failed)
endif()
if(failed)
  file(REMOVE "${msi}")
  message(FATAL_ERROR "msitools could not build ${msi_name}")
endif()
file(SHA256 "${msi}" checksum)
file(WRITE "${msi}.sha256" "${checksum}  ${msi_name}\n")
message(STATUS "- package: ${msi} generated.")
