# The server's version record, written into a generated header at configure time: the project's four
# version numbers, a build number (ZARN_BUILD_NUMBER, 0 by default) and the source revision (the short
# commit id, "unknown" outside a git checkout), and the build time in UTC (SOURCE_DATE_EPOCH, when set,
# makes it reproducible).
set(ZARN_BUILD_NUMBER "0" CACHE STRING "Build number written into the version text")

find_package(Git QUIET)
set(ZARN_SOURCE_REVISION "unknown")
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE ZARN_GIT_REVISION
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE ZARN_GIT_RESULT
    ERROR_QUIET)
  if(ZARN_GIT_RESULT EQUAL 0 AND NOT ZARN_GIT_REVISION STREQUAL "")
    set(ZARN_SOURCE_REVISION "${ZARN_GIT_REVISION}")
  endif()
endif()

set(ZARN_VERSION_TEXT "${PROJECT_VERSION}.${ZARN_BUILD_NUMBER}.${ZARN_SOURCE_REVISION}")
string(TIMESTAMP ZARN_BUILD_TIME "%Y-%m-%dT%H:%M:%SZ" UTC)

set(ZARN_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/zarn/engine/zarn_build_version.h.in
               ${ZARN_GENERATED_DIR}/zarn/engine/zarn_build_version.h @ONLY)
