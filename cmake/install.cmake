# Installed layout, under any prefix (the Debian package's is /usr):
#   games/                      trialto, trialto-race, trialto-server, trialto-bot
#   share/games/trialto/        the game data and racing lines (the programs
#                               look there when their own directory holds none)
#   share/man/man6/             a manual page for each program, from its --help
#   share/applications/, share/metainfo/, share/mime/packages/, share/icons/
#                               the desktop entry, its AppStream description,
#                               the demo file type and the icon at four sizes
#   lib/systemd/system/         the race server's unit
#   share/doc/trialto/          copyright, changelog, the server's example settings
# and a Debian package of the same with CPack.
include(GNUInstallDirs)
# Installing and packaging take what is built; they do not build every test
# and benchmark first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
# The same directory modes whatever the umask of whoever installs or packages.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(TRIALTO_INSTALL_GAMESDIR games CACHE STRING "Where the programs go, under the prefix")
set(trialto_data_dir ${CMAKE_INSTALL_DATADIR}/games/trialto)
set(trialto_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/trialto)

# Who makes the package, where the project lives and what it calls itself
# outside the package: named once here for the package, its changelog and
# copyright, and the AppStream description.
set(TRIALTO_MAINTAINER_NAME "Trialto developers")
set(TRIALTO_MAINTAINER_ADDRESS "developers@trialto.org")
set(TRIALTO_MAINTAINER "${TRIALTO_MAINTAINER_NAME} <${TRIALTO_MAINTAINER_ADDRESS}>")
set(TRIALTO_HOMEPAGE "https://trialto.org/")
set(TRIALTO_SCREENSHOT_URL "${TRIALTO_HOMEPAGE}docs/screenshot.png")
set(TRIALTO_APPSTREAM_ID org.trialto.trialto)
set(TRIALTO_DEMO_MIME_TYPE application/x-trialto-demo)

# The programs, each with the line its manual page gives under NAME.
# trialto-ride, the scripted ride for tuning the physics, stays in the build
# tree: it is a developer's tool, not part of the game.
set(trialto_programs trialto trialto-race trialto-server trialto-bot)
set(trialto_description_trialto "motocross racing simulator")
set(trialto_description_trialto-race "race robot riders without a window and print the results")
set(trialto_description_trialto-server "host online races of the Trialto motocross simulator")
set(trialto_description_trialto-bot "robot riders that join a Trialto race server")
install(TARGETS ${trialto_programs} RUNTIME DESTINATION ${TRIALTO_INSTALL_GAMESDIR})

# The game data and, beside the archive, the racing lines, one directory per
# track; which tracks there are is known only once the data is built.
install(FILES ${PROJECT_BINARY_DIR}/zzzz.saf DESTINATION ${trialto_data_dir})
install(CODE "
  file(GLOB lines LIST_DIRECTORIES false \"${PROJECT_BINARY_DIR}/*/lines_novice\"
       \"${PROJECT_BINARY_DIR}/*/lines_amateur\" \"${PROJECT_BINARY_DIR}/*/lines_expert\")
  foreach(file IN LISTS lines)
    get_filename_component(dir \"\${file}\" DIRECTORY)
    get_filename_component(track \"\${dir}\" NAME)
    file(INSTALL \"\${file}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${trialto_data_dir}/\${track}\"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()")

# Manual pages, made from each program's own --help and --version; not in
# the sanitizer and fuzzing builds, which are never installed.
find_program(HELP2MAN help2man)
if(HELP2MAN AND NOT TRIALTO_SANITIZE AND NOT TRIALTO_FUZZ)
  set(pages "")
  foreach(program IN LISTS trialto_programs)
    set(page ${PROJECT_BINARY_DIR}/man/${program}.6.gz)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} -DPROGRAM=$<TARGET_FILE:${program}>
              "-DDESCRIPTION=${trialto_description_${program}}" -DVERSION=${PROJECT_VERSION}
              -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
              -DOUTPUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
      COMMENT "Writing the manual page of ${program}"
      VERBATIM)
    list(APPEND pages ${page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
elseif(NOT HELP2MAN)
  message(STATUS "help2man not found (Debian package help2man): no manual pages")
endif()

# The changelog and copyright, as Debian wants them in the package.
set(changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_target(package_changelog ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${changelog}
          -DVERSION=${PROJECT_VERSION} "-DMAINTAINER=${TRIALTO_MAINTAINER}"
          -P ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.cmake
  BYPRODUCTS ${changelog}
  COMMENT "Checking the package's changelog"
  VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
install(FILES ${changelog} ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${trialto_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME trialto)

# The race server: its systemd unit (not enabled: its comments say how) and
# its settings file as an example to copy to /etc.
install(FILES ${PROJECT_SOURCE_DIR}/server/trialto-server.service DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/server/trialto-server.conf DESTINATION ${trialto_doc_dir}/examples)

# The desktop: its entry (which opens demo files), the demo file type, the
# AppStream description and the icons the data builder draws.
execute_process(COMMAND git log -1 --format=%cs WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE TRIALTO_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT TRIALTO_RELEASE_DATE MATCHES "^[0-9]+-[0-9]+-[0-9]+$")
  string(TIMESTAMP TRIALTO_RELEASE_DATE "%Y-%m-%d" UTC)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/trialto.desktop.in ${PROJECT_BINARY_DIR}/trialto.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/trialto.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/${TRIALTO_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/trialto.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/${TRIALTO_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/trialto-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME trialto.xml)
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
  FILES_MATCHING PATTERN "trialto.png")

# The package. Its Depends are worked out when cpack runs (see
# cmake/debian/depends.cmake): dpkg-shlibdeps on the programs plus the GL
# library SDL opens at run time, each package once.
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/debian/programs.cmake
  CONTENT "set(trialto_package_programs \"$<TARGET_FILE:trialto>;$<TARGET_FILE:trialto-race>;$<TARGET_FILE:trialto-server>;$<TARGET_FILE:trialto-bot>\")\n")
set(CPACK_TRIALTO_PROGRAMS_FILE ${PROJECT_BINARY_DIR}/debian/programs.cmake)
set(CPACK_TRIALTO_EXTRA_DEPENDS "libgl1")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian/depends.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trialto)
set(CPACK_PACKAGE_VENDOR "Trialto")
set(CPACK_PACKAGE_CONTACT "${TRIALTO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "motocross racing simulator")
# Lines as Debian shows them, each within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "Ride a dirt bike on outdoor and stadium tracks that rut as you race:
against robot riders that learn racing lines, in time trials against a
ghost, in points series, or online through a race server. Every race is
recorded as a demo that plays back, rewinds and skips, and a built-in
editor shapes new tracks.

The package holds the game, a headless race runner, the race server with
its systemd unit and a robot client that fills a server with riders.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TRIALTO_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
