# `cpack` in a build folder packs what that build installs: a zip for the
# Windows program, a tarball and a Debian package for the Linux one.
set(CPACK_PACKAGE_VENDOR "fivesum maintainers")
set(CPACK_PACKAGE_CONTACT "fivesum maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
endif()

include(CPack)
