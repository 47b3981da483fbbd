# Writes the package's changelog (Debian's format, gzip'd as Debian wants it)
# for this version: one entry, dated by the last commit so that the same
# sources give the same file. Rewritten only when its text changes.
#   cmake -DSOURCE_DIR=... -DOUTPUT=.../changelog.gz -DVERSION=... \
#         -DMAINTAINER="Name <address>" -P changelog.cmake
set(date "")
set(described "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%aD
    WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND "${GIT_EXECUTABLE}" describe --tags --always
    WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT date)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(entry "Release ${VERSION}")
if(described)
  set(entry "${entry}, built from commit ${described}")
endif()
set(text "trialto (${VERSION}) unstable; urgency=medium\n\n  * ${entry}.\n\n -- ${MAINTAINER}  ${date}\n")

set(plain "${OUTPUT}.txt")
set(old "")
if(EXISTS "${plain}")
  file(READ "${plain}" old)
endif()
if(old STREQUAL text AND EXISTS "${OUTPUT}")
  return()
endif()
file(WRITE "${plain}" "${text}")
# Beside the old file first, then renamed over it.
execute_process(COMMAND gzip -9nc "${plain}" OUTPUT_FILE "${OUTPUT}.new" RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${OUTPUT}.new" "${plain}")
  message(FATAL_ERROR "gzip failed on ${plain}")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
