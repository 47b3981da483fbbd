# Installed layout: the programs in bin/, the game data in share/trialto/
# (where the game looks when its own directory holds no data), the desktop
# entry and its icon; and a Debian package of the same with CPack.
include(GNUInstallDirs)
# Installing and packaging take what is built; they do not build every test
# and benchmark first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS trialto trialto-race RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The race server, where it is built.
function(trialto_install_server)
  if(TARGET trialto-server)
    install(TARGETS trialto-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL trialto_install_server)

set(trialto_data_dir ${CMAKE_INSTALL_DATADIR}/trialto)
install(FILES ${PROJECT_BINARY_DIR}/zzzz.saf DESTINATION ${trialto_data_dir})
# The racing lines lie beside the archive, one directory per track; which
# tracks there are is known only once the data is built.
install(CODE "
  file(GLOB lines LIST_DIRECTORIES false \"${PROJECT_BINARY_DIR}/*/lines_novice\"
       \"${PROJECT_BINARY_DIR}/*/lines_amateur\" \"${PROJECT_BINARY_DIR}/*/lines_expert\")
  foreach(file IN LISTS lines)
    get_filename_component(dir \"\${file}\" DIRECTORY)
    get_filename_component(track \"\${dir}\" NAME)
    file(INSTALL \"\${file}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${trialto_data_dir}/\${track}\")
  endforeach()")

configure_file(${PROJECT_SOURCE_DIR}/cmake/trialto.desktop.in ${PROJECT_BINARY_DIR}/trialto.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/trialto.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/trialto.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trialto)
set(CPACK_PACKAGE_VENDOR "Trialto")
set(CPACK_PACKAGE_CONTACT "Trialto developers <trialto@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Motocross racing simulator")
set(CPACK_PACKAGE_DESCRIPTION "Ride a dirt bike on outdoor and stadium tracks that rut as you race, against robot riders, in points series, or online through a race server. Every race is recorded as a demo.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries the programs link, found by dpkg-shlibdeps; SDL opens the
# GL library (GLX) and its driver at run time. FreeType is the data
# builder's only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
