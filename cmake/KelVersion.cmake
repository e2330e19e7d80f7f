# KEL_VERSION: the project's version with the build's commit, 1.0.0+git<commit time>.<hash>
# (commit time as YYYYMMDDhhmmss in UTC, so later commits sort later), the same in the package
# and in every program's --version. Without git (an exported tree) it is the project's version.
# KEL_COMMIT and KEL_COMMIT_TIME (seconds since 1970) name the commit, for the dates written into
# the package's documents.
set(KEL_VERSION ${PROJECT_VERSION})
set(KEL_COMMIT "")
string(TIMESTAMP KEL_COMMIT_TIME "%s" UTC)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct.%h
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE commit
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
  if(NOT git_failed AND commit MATCHES "^([0-9]+)\\.([0-9a-f]+)$")
    set(KEL_COMMIT ${CMAKE_MATCH_2})
    set(KEL_COMMIT_TIME ${CMAKE_MATCH_1})
    set(ENV{SOURCE_DATE_EPOCH} ${KEL_COMMIT_TIME})
    string(TIMESTAMP time "%Y%m%d%H%M%S" UTC)
    unset(ENV{SOURCE_DATE_EPOCH})
    set(KEL_VERSION ${PROJECT_VERSION}+git${time}.${KEL_COMMIT})
    # Configured again after every commit or checkout, so the version follows the tree.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE git_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(EXISTS ${git_dir}/logs/HEAD)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
    endif()
  endif()
endif()
