# Run by cpack before it packs (CPACK_PROJECT_CONFIG_FILE).

# Two builds of one source give the same bytes when every time stamp in the
# packages is SOURCE_DATE_EPOCH: the environment's when it is set (a
# distribution takes it from its change log), else the time a source package
# recorded, else the last commit's.
set(source "${CPACK_FIVESUM_SOURCE_DIR}")
set(recorded_time "${source}/packaging/source-date-epoch")
find_program(FIVESUM_GIT git)
set(history "no git history")
if(NOT FIVESUM_GIT)
  set(history "no git installed")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(time "$ENV{SOURCE_DATE_EPOCH}")
elseif(EXISTS "${recorded_time}")
  file(STRINGS "${recorded_time}" time LIMIT_COUNT 1)
elseif(FIVESUM_GIT)
  execute_process(COMMAND "${FIVESUM_GIT}" -C "${source}" log -1 --format=%ct
    OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
# The zip writes its times as local times: they are UTC's whatever the
# time zone.
set(ENV{TZ} UTC)
if(time MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} "${time}")
else()
  message(WARNING "No SOURCE_DATE_EPOCH, no time recorded in ${recorded_time} and ${history}: "
    "the packages take the files' own times, and differ from build to build")
  set(time "")
endif()

# Only the source package's configuration names a folder to pack: it is
# filled with the files git tracks, with git's modes, and the time.
if(CPACK_INSTALLED_DIRECTORIES)
  list(GET CPACK_INSTALLED_DIRECTORIES 0 staging)
  file(REMOVE_RECURSE "${staging}")
  if(NOT FIVESUM_GIT)
    message(FATAL_ERROR "The source package takes the files git tracks, and git is not installed (Debian: apt-get install git)")
  endif()
  execute_process(COMMAND "${FIVESUM_GIT}" -C "${source}" -c core.quotePath=false ls-files --stage
    OUTPUT_VARIABLE index RESULT_VARIABLE failed)
  if(failed OR index STREQUAL "")
    message(FATAL_ERROR "The source package is made from a git checkout, and ${source} is none")
  endif()
  set(CMAKE_INSTALL_MESSAGE NEVER)
  string(REGEX MATCHALL "[^\n]+" entries "${index}")
  foreach(entry IN LISTS entries)
    # Symbolic links, submodules and names git quotes are not packed.
    if(NOT entry MATCHES "^(100644|100755) [0-9a-f]+ 0\t([^\"].*)$")
      message(FATAL_ERROR "The source package cannot hold this entry of git's index: ${entry}")
    endif()
    set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(CMAKE_MATCH_1 STREQUAL "100755")
      list(APPEND permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
    endif()
    set(path "${CMAKE_MATCH_2}")
    get_filename_component(folder "${path}" DIRECTORY)
    file(INSTALL "${source}/${path}" DESTINATION "${staging}/${folder}" FILE_PERMISSIONS ${permissions})
  endforeach()
  if(time)
    file(WRITE "${staging}/packaging/source-date-epoch" "${time}\n")
  endif()
endif()

# The .deb holds the program's files and Debian's own, which no other
# package or install has, in place of the plain licence.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL program debian)
endif()

# The RPM holds the program's files and the licence where RPM-based
# distributions keep licences. Its build time is SOURCE_DATE_EPOCH, no file
# is newer, and the build host is no machine's name.
if(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_RPM_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL program rpm)
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define source_date_epoch_from_changelog 0
%define _build_id_links none")
endif()
