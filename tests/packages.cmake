# What the packages of a fresh build of this source hold, and their lint;
# and how a distribution's own configure treats the build.
set(packages_test bash "${CMAKE_CURRENT_LIST_DIR}/packages_test.sh")
set(packages_work "${CMAKE_CURRENT_BINARY_DIR}/packages")
set(packages_environment "CMAKE=${CMAKE_COMMAND};CPACK=${CMAKE_CPACK_COMMAND}")

if(WIN32)
  # The zip of this Windows build.
  add_test(NAME packages_zip COMMAND ${packages_test} zip "${packages_work}" "${PROJECT_BINARY_DIR}")
  set_tests_properties(packages_zip PROPERTIES ENVIRONMENT "${packages_environment}" FIXTURES_SETUP windows_packages)
  # The installer beside it, installed and removed under Wine.
  add_test(NAME packages_msi COMMAND ${packages_test} msi "${packages_work}")
  set_tests_properties(packages_msi PROPERTIES FIXTURES_REQUIRED windows_packages SKIP_RETURN_CODE 77 TIMEOUT 900)
  # Started first, as a fresh build has no times of its own (COST, seconds).
  set_tests_properties(packages_zip packages_msi PROPERTIES COST 20)
  # Its manual, as assembled from the Windows page and the shared rules.
  add_test(NAME windows_manual_lint COMMAND ${packages_test} man-page "${PROJECT_BINARY_DIR}/packaging/fivesum.1")
  set_tests_properties(windows_manual_lint PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()

if(FIVESUM_PACKAGER)
  set(test_packager "${FIVESUM_PACKAGER}")
else()
  # A reserved domain: this package is only linted, never handed out.
  set(test_packager "fivesum package test <package-test@example.org>")
endif()
# The packed build is linked as FIVESUM_STATIC says for this one.
add_test(NAME packages_build COMMAND ${packages_test} build "${packages_work}"
  "${PROJECT_SOURCE_DIR}" "${CMAKE_GENERATOR}" "${CMAKE_CXX_COMPILER}" "${test_packager}" $<BOOL:${FIVESUM_STATIC}>)
add_test(NAME packages_files COMMAND ${packages_test} files "${packages_work}" $<BOOL:${FIVESUM_STATIC}>)
add_test(NAME packages_lintian COMMAND ${packages_test} lintian "${packages_work}")
add_test(NAME install_and_uninstall COMMAND ${packages_test} install "${packages_work}"
  "${PROJECT_SOURCE_DIR}/README.md")
add_test(NAME packages_rpm COMMAND ${packages_test} rpm "${packages_work}" "${PROJECT_SOURCE_DIR}/packaging/description.txt")
add_test(NAME packages_rpmlint COMMAND ${packages_test} rpmlint "${packages_work}" "${PROJECT_SOURCE_DIR}/packaging/rpmlint.toml")
add_test(NAME man_page_lint COMMAND ${packages_test} man-page "${PROJECT_SOURCE_DIR}/doc/fivesum.1")
set_tests_properties(packages_build PROPERTIES FIXTURES_SETUP packages)
set_tests_properties(packages_files packages_lintian packages_rpm packages_rpmlint install_and_uninstall
  PROPERTIES FIXTURES_REQUIRED packages)
# Without lintian, rpm, rpmlint, mandoc or groff these say so and count as skipped.
set_tests_properties(packages_lintian packages_rpm packages_rpmlint man_page_lint PROPERTIES SKIP_RETURN_CODE 77)

add_test(NAME plain_configure COMMAND ${packages_test} plain-configure "${CMAKE_CURRENT_BINARY_DIR}/plain-configure"
  "${PROJECT_SOURCE_DIR}" "${CMAKE_GENERATOR}" "${CMAKE_CXX_COMPILER}")
add_test(NAME packager_flags_kept COMMAND ${packages_test} packager-flags "${CMAKE_CURRENT_BINARY_DIR}/packager-flags"
  "${PROJECT_SOURCE_DIR}" "${CMAKE_GENERATOR}" "${CMAKE_CXX_COMPILER}")
set_tests_properties(packages_build packages_files packages_lintian packages_rpm install_and_uninstall
  plain_configure packager_flags_kept PROPERTIES ENVIRONMENT "${packages_environment}")
# The builds among these take longest: ctest starts them first (COST, its
# seconds on two busy processors), as a fresh build has no times of its own.
set_tests_properties(plain_configure PROPERTIES COST 8)
set_tests_properties(packages_build packager_flags_kept PROPERTIES COST 6)
