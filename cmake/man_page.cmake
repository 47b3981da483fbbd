# Makes a program's manual page (section 6) from its own --help and --version
# with help2man, gzip'd for installing. A program that gives nothing for
# --version gets the project version instead, so the page is still made.
#   cmake -DHELP2MAN=... -DPROGRAM=path -DDESCRIPTION=... -DVERSION=... \
#         -DSOURCE_DIR=... -DOUTPUT=.../NAME.6.gz -P man_page.cmake
get_filename_component(name "${PROGRAM}" NAME)
get_filename_component(dir "${OUTPUT}" DIRECTORY)
# Asking for help must touch no one's home directory.
set(home "${dir}/${name}-home")
file(MAKE_DIRECTORY "${home}")
set(run ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QZ_HOME
  XDG_DATA_HOME=${home} HOME=${home} LC_ALL=C.UTF-8)
# The page's date is the last commit's, so the same sources give the same page.
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct WORKING_DIRECTORY "${SOURCE_DIR}"
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(epoch MATCHES "^[0-9]+$")
    list(APPEND run SOURCE_DATE_EPOCH=${epoch})
  endif()
endif()

set(version_option "")
execute_process(COMMAND ${run} "${PROGRAM}" --version
  OUTPUT_VARIABLE answer RESULT_VARIABLE failed ERROR_QUIET)
if(failed OR NOT answer)
  message(WARNING "${name} --version gives nothing; its manual page says ${VERSION}")
  set(version_option "--version-string=${VERSION}")
endif()

set(page "${dir}/${name}.6")
# --no-discard-stderr: a program that prints its help on standard error still
# gets a page.
execute_process(COMMAND ${run} "${HELP2MAN}" -N --no-discard-stderr -s 6 -n "${DESCRIPTION}" ${version_option}
  -o "${page}" "${PROGRAM}" RESULT_VARIABLE failed)
file(REMOVE_RECURSE "${home}")
if(failed)
  message(FATAL_ERROR "help2man failed on ${name}")
endif()
# Beside the old page first, then renamed over it.
execute_process(COMMAND gzip -9nc "${page}" OUTPUT_FILE "${OUTPUT}.new" RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${OUTPUT}.new")
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
