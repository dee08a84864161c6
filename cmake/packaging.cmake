# `cpack` in a build folder packs what that build installs: a zip for the
# Windows program, a tarball and a Debian package for the Linux one.
set(FIVESUM_PACKAGER "" CACHE STRING
  "Maintainer of the packages, as \"Name <address>\"; needed for a package meant for others")
if(FIVESUM_PACKAGER)
  if(NOT FIVESUM_PACKAGER MATCHES "^[^<>]*[^<> ] <[^<>@ ]+@[^<> ]+>$")
    message(FATAL_ERROR "FIVESUM_PACKAGER must read \"Name <address>\", not \"${FIVESUM_PACKAGER}\"")
  endif()
  set(CPACK_PACKAGE_CONTACT "${FIVESUM_PACKAGER}")
else()
  # No address is made up: the package still builds, for this machine only.
  set(CPACK_PACKAGE_CONTACT "nobody (FIVESUM_PACKAGER not set)")
endif()
set(CPACK_PACKAGE_VENDOR "the fivesum authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/packaging/description.txt" "${PROJECT_SOURCE_DIR}/LICENSE")
file(READ "${PROJECT_SOURCE_DIR}/packaging/description.txt" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The same bytes from every build of the same source: cpack takes every time
# stamp from SOURCE_DATE_EPOCH, which packaging/cpack_config.cmake sets when
# the environment does not. (The modes of the folders it makes, and of the
# .deb's outer members, it takes from the umask.)
set(CPACK_FIVESUM_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/cpack_config.cmake")

# LICENSE's copyright line, for the Windows version resource, and its notice
# and text, for the Debian copyright file: indented as a continuation, with
# "." for the empty lines.
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" licence_lines)
set(FIVESUM_COPYRIGHT "")
set(FIVESUM_LICENSE_TEXT "")
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(FIVESUM_COPYRIGHT_LINE "${line}")
    set(FIVESUM_COPYRIGHT "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "")
    if(NOT FIVESUM_LICENSE_TEXT STREQUAL "")
      string(APPEND FIVESUM_LICENSE_TEXT " .\n")
    endif()
  elseif(NOT FIVESUM_COPYRIGHT STREQUAL "")
    string(APPEND FIVESUM_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
if(FIVESUM_COPYRIGHT STREQUAL "" OR FIVESUM_LICENSE_TEXT STREQUAL "")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) ...\" followed by the licence")
endif()
string(REGEX REPLACE "\n$" "" FIVESUM_LICENSE_TEXT "${FIVESUM_LICENSE_TEXT}")

# Every package is named for its processor.
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
set(packaging_dir "${PROJECT_BINARY_DIR}/packaging")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # The installer, made from the zip's files (packaging/msi.cmake).
  set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/msi.cmake")
  set(CPACK_FIVESUM_MSI_WORK "${packaging_dir}/msi")
  # What Explorer's Properties and version tools show.
  enable_language(RC)
  configure_file(packaging/fivesum.rc.in "${packaging_dir}/fivesum.rc" @ONLY)
  target_sources(fivesum PRIVATE "${packaging_dir}/fivesum.rc")

  # Beside the program: a read-me and the licence as Notepad shows them, in
  # CR LF, and the manual as a page for the browser, where mandoc renders it:
  # a page of its own that takes the rules shared with Linux from fivesum.1.
  configure_file(packaging/windows-readme.txt.in "${packaging_dir}/README.txt" @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE "${packaging_dir}/LICENSE.txt" @ONLY NEWLINE_STYLE CRLF)
  install(FILES "${packaging_dir}/README.txt" "${packaging_dir}/LICENSE.txt" DESTINATION . COMPONENT program)
  find_program(MANDOC_PROGRAM mandoc)
  if(MANDOC_PROGRAM)
    add_custom_command(OUTPUT "${packaging_dir}/fivesum.html"
      COMMAND "${CMAKE_COMMAND}" "-DMANDOC=${MANDOC_PROGRAM}" "-DPAGE=${PROJECT_SOURCE_DIR}/doc/fivesum-windows.1"
              "-DSHARED=${PROJECT_SOURCE_DIR}/doc/fivesum.1" "-DHTML=${packaging_dir}/fivesum.html"
              -P "${PROJECT_SOURCE_DIR}/packaging/render_manual.cmake"
      BYPRODUCTS "${packaging_dir}/fivesum.1"
      DEPENDS "${PROJECT_SOURCE_DIR}/doc/fivesum-windows.1" "${PROJECT_SOURCE_DIR}/doc/fivesum.1"
              "${PROJECT_SOURCE_DIR}/packaging/render_manual.cmake"
      VERBATIM)
    add_custom_target(html_manual ALL DEPENDS "${packaging_dir}/fivesum.html")
    install(FILES "${packaging_dir}/fivesum.html" DESTINATION . COMPONENT program)
  else()
    message(WARNING "mandoc not found, so the zip holds no manual (Debian: apt-get install mandoc)")
  endif()
else()
  set(CPACK_GENERATOR TGZ DEB)
  # The RPM, for Fedora, RHEL and openSUSE, where rpmbuild is installed
  # (Debian: apt-get install rpm).
  find_program(FIVESUM_RPMBUILD rpmbuild)
  if(NOT FIVESUM_RPMBUILD)
    message(STATUS "rpmbuild not found, so cpack makes no RPM (Debian: apt-get install rpm)")
  elseif(PROJECT_BINARY_DIR MATCHES " ")
    # CPack's RPM generator stops there, and would stop cpack with it.
    message(STATUS "The build folder's path has a space, so cpack makes no RPM")
  else()
    list(APPEND CPACK_GENERATOR RPM)
  endif()
  # The man page and, in the .deb, the change log, gzipped without name or
  # time stamp.
  set(doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME}")
  # The change log's entries are signed by whoever packs them.
  configure_file(packaging/changelog.in "${packaging_dir}/signed/changelog" @ONLY)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  foreach(source "${PROJECT_SOURCE_DIR}/doc/fivesum.1" "${packaging_dir}/signed/changelog")
    get_filename_component(name "${source}" NAME)
    add_custom_command(OUTPUT "${packaging_dir}/${name}.gz"
      COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${packaging_dir}/${name}"
      COMMAND "${GZIP_PROGRAM}" -9nf "${packaging_dir}/${name}"
      DEPENDS "${source}"
      VERBATIM)
  endforeach()
  add_custom_target(gzipped_docs ALL DEPENDS "${packaging_dir}/fivesum.1.gz" "${packaging_dir}/changelog.gz")
  install(FILES "${packaging_dir}/fivesum.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT program)

  # Any install, and the tarball, take the licence as it is; the .deb takes
  # the files Debian asks for in its place, which no other install has: the
  # licence as a machine-readable copyright file, the change log, and for the
  # static program the one lintian override (packaging/cpack_config.cmake).
  install(FILES LICENSE DESTINATION "${doc_dir}" COMPONENT licence)
  configure_file(packaging/copyright.in "${packaging_dir}/copyright" @ONLY)
  install(FILES "${packaging_dir}/copyright" "${packaging_dir}/changelog.gz"
    DESTINATION "${doc_dir}" COMPONENT debian EXCLUDE_FROM_ALL)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  if(FIVESUM_STATIC)
    install(FILES packaging/lintian-overrides
      DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME fivesum
      COMPONENT debian EXCLUDE_FROM_ALL)
    # A static program holds code of the libraries it was linked with, which
    # Debian records as the source packages they were built from.
    include(cmake/built_using.cmake)
    if(FIVESUM_BUILT_USING)
      # CPack has no variable for this field: it goes on a line of its own
      # after the section's.
      string(APPEND CPACK_DEBIAN_PACKAGE_SECTION "\nBuilt-Using: ${FIVESUM_BUILT_USING}")
    endif()
  else()
    # The shared libraries the program needs, as dpkg-shlibdeps finds them.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()

  # The RPM marks the licence as such where those distributions keep
  # licences, and owns no folder but its own.
  install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME}"
    COMPONENT rpm EXCLUDE_FROM_ALL)
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Applications/Engineering")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_RPM_USER_FILELIST "%license /usr/${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME}/LICENSE")
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1 /usr/share/licenses)
  # The change log's entries, as RPM writes them: "* Sun Dec 20 2026 Name
  # <address> - 1.0.0-1", then the items.
  file(STRINGS "${packaging_dir}/signed/changelog" changelog_lines)
  set(rpm_changelog "")
  foreach(line IN LISTS changelog_lines)
    if(line MATCHES "^  \\* (.*)$")
      string(APPEND rpm_changelog "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
      string(APPEND rpm_changelog "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z]+), ([0-9]+) ([A-Z][a-z]+) ([0-9]+) ")
      set(rpm_changelog "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} ${CMAKE_MATCH_1} - ${PROJECT_VERSION}-1\n${rpm_changelog}")
    endif()
  endforeach()
  file(WRITE "${packaging_dir}/signed/rpm-changelog" "${rpm_changelog}")
  set(CPACK_RPM_CHANGELOG_FILE "${packaging_dir}/signed/rpm-changelog")
endif()

# The source package, `cpack --config CPackSourceConfig.cmake`: the files git
# tracks, in one folder named with the version, with the time of the last
# commit for the builds made from it (packaging/cpack_config.cmake).
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}")
set(CPACK_SOURCE_INSTALLED_DIRECTORIES "${PROJECT_BINARY_DIR}/source-package;/")
set(CPACK_SOURCE_IGNORE_FILES "")

include(CPack)
