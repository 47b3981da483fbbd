# Read by cpack: the package's Depends, worked out from the programs as built
# with dpkg-shlibdeps, plus the extra packages named in
# CPACK_TRIALTO_EXTRA_DEPENDS (libraries opened at run time, which no
# program links), each package named once however both lists overlap.
# FreeType is linked by the data builder only, so it never comes in.
# cpack reads this file with no policies set.
cmake_policy(VERSION 3.20)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CPACK_TRIALTO_PROGRAMS_FILE})

find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps (Debian package dpkg-dev) is needed for the package's Depends")
endif()
# dpkg-shlibdeps wants a source package around it.
set(work ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control "Source: trialto\n\nPackage: trialto\nArchitecture: any\n")
set(arguments "")
foreach(program IN LISTS trialto_package_programs)
  list(APPEND arguments -e ${program})
endforeach()
execute_process(COMMAND ${DPKG_SHLIBDEPS} -O ${arguments}
  WORKING_DIRECTORY ${work} OUTPUT_VARIABLE answer RESULT_VARIABLE failed ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${work})
if(failed OR NOT answer MATCHES "shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${errors}")
endif()
string(REPLACE ", " ";" found "${CMAKE_MATCH_1}")

# A package already there, with or without a version, is not named again.
set(depends "")
set(names "")
foreach(entry IN LISTS found CPACK_TRIALTO_EXTRA_DEPENDS)
  string(STRIP "${entry}" entry)
  string(REGEX MATCH "^[^ (]+" name "${entry}")
  if(entry AND NOT name IN_LIST names)
    list(APPEND names ${name})
    list(APPEND depends "${entry}")
  endif()
endforeach()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
