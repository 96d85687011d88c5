# Installation and the Debian package (cpack -G DEB, or the `package` target).
# Layout: the programs and their data together in /usr/lib/tessera, since
# they find TSR.ini, the model files, the language file and the help beside
# themselves (the folder of /proc/self/exe, so the links in /usr/bin work);
# the desktop entry, AppStream data, icons and manual pages in /usr/share.
# The maintainer scripts (packaging/debian) register the installation key and
# the context menu, and remove them again.
# Only a plain build is packaged: a sanitizer or fuzzing build would also run
# its instrumented icon renderer while it builds.
if(NOT TARGET tsr-gui OR TSR_SANITIZE OR TSR_FUZZ)
  return()
endif()

set(TSR_PKG_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(TSR_PKG_BUILD ${CMAKE_BINARY_DIR}/packaging)
set(TSR_APP_ID com.corvane.tessera)
set(TSR_LIB_DIR lib/tessera)
file(MAKE_DIRECTORY ${TSR_PKG_BUILD}/bin ${TSR_PKG_BUILD}/icons)

# Files 0644, folders and programs 0755, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(_tsr_file_mode PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(TARGETS TSR tsr-gui tsr-shell tsr-setup RUNTIME DESTINATION ${TSR_LIB_DIR})
# Every language file in data/ (the setup file says Language=auto: each user
# gets the one of his locale, English.ini when there is none for it).
file(GLOB _tsr_language_files ${CMAKE_SOURCE_DIR}/data/*.ini)
list(REMOVE_ITEM _tsr_language_files ${CMAKE_SOURCE_DIR}/data/TSR.ini)
install(FILES ${CMAKE_SOURCE_DIR}/data/TSR.ini ${_tsr_language_files}
  DESTINATION ${TSR_LIB_DIR} ${_tsr_file_mode})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/models ${CMAKE_SOURCE_DIR}/data/help
  DESTINATION ${TSR_LIB_DIR} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Programs on the PATH: relative links into the program folder.
set(_tsr_commands TSR tsr-shell)
# The command-line front end, where it is built.
if(TARGET tessera)
  install(TARGETS tessera RUNTIME DESTINATION ${TSR_LIB_DIR})
  list(APPEND _tsr_commands tessera)
endif()
foreach(command IN LISTS _tsr_commands)
  file(CREATE_LINK ../${TSR_LIB_DIR}/${command} ${TSR_PKG_BUILD}/bin/${command} SYMBOLIC)
  install(FILES ${TSR_PKG_BUILD}/bin/${command} DESTINATION bin)
endforeach()

# Manual pages, compressed without a time stamp.
set(_tsr_man_pages ${TSR_PKG_DIR}/TSR.1 ${TSR_PKG_DIR}/tsr-shell.1)
if(EXISTS ${CMAKE_SOURCE_DIR}/doc/tessera.1)
  list(APPEND _tsr_man_pages ${CMAKE_SOURCE_DIR}/doc/tessera.1)
endif()
set(_tsr_generated "")
foreach(page IN LISTS _tsr_man_pages)
  get_filename_component(name ${page} NAME)
  configure_file(${page} ${TSR_PKG_BUILD}/${name} @ONLY)
  add_custom_command(OUTPUT ${TSR_PKG_BUILD}/${name}.gz
    COMMAND gzip -9nc ${TSR_PKG_BUILD}/${name} > ${TSR_PKG_BUILD}/${name}.gz
    DEPENDS ${page} VERBATIM)
  list(APPEND _tsr_generated ${TSR_PKG_BUILD}/${name}.gz)
  install(FILES ${TSR_PKG_BUILD}/${name}.gz DESTINATION share/man/man1 ${_tsr_file_mode})
endforeach()

# Desktop entry and AppStream data.
install(FILES ${TSR_PKG_DIR}/${TSR_APP_ID}.desktop DESTINATION share/applications
  ${_tsr_file_mode})
configure_file(${TSR_PKG_DIR}/${TSR_APP_ID}.metainfo.xml
  ${TSR_PKG_BUILD}/${TSR_APP_ID}.metainfo.xml @ONLY)
install(FILES ${TSR_PKG_BUILD}/${TSR_APP_ID}.metainfo.xml DESTINATION share/metainfo
  ${_tsr_file_mode})

# Icons: the program's picture as it is, and drawn at the theme's sizes.
set(TSR_ICON_SIZES 16 22 24 32 48 64 128 256)
set(_tsr_icon_svg ${CMAKE_SOURCE_DIR}/src/qt/images/128.svg)
find_package(Qt6 REQUIRED COMPONENTS Gui Svg)
add_executable(tsr_iconrender ${TSR_PKG_DIR}/iconrender.cpp)
target_link_libraries(tsr_iconrender PRIVATE Qt6::Gui Qt6::Svg)
set(_tsr_icons "")
foreach(size IN LISTS TSR_ICON_SIZES)
  list(APPEND _tsr_icons ${TSR_PKG_BUILD}/icons/${size}.png)
  install(FILES ${TSR_PKG_BUILD}/icons/${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${TSR_APP_ID}.png
    ${_tsr_file_mode})
endforeach()
add_custom_command(OUTPUT ${_tsr_icons}
  COMMAND tsr_iconrender ${_tsr_icon_svg} ${TSR_PKG_BUILD}/icons ${TSR_ICON_SIZES}
  DEPENDS tsr_iconrender ${_tsr_icon_svg} VERBATIM)
install(FILES ${_tsr_icon_svg} DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${TSR_APP_ID}.svg ${_tsr_file_mode})

# The package's copyright and change log.
configure_file(${TSR_PKG_DIR}/debian/changelog.in ${TSR_PKG_BUILD}/changelog @ONLY)
add_custom_command(OUTPUT ${TSR_PKG_BUILD}/changelog.gz
  COMMAND gzip -9nc ${TSR_PKG_BUILD}/changelog > ${TSR_PKG_BUILD}/changelog.gz
  DEPENDS ${TSR_PKG_DIR}/debian/changelog.in VERBATIM)
list(APPEND _tsr_generated ${TSR_PKG_BUILD}/changelog.gz)
install(FILES ${TSR_PKG_DIR}/debian/copyright ${TSR_PKG_BUILD}/changelog.gz
  DESTINATION share/doc/tessera ${_tsr_file_mode})

add_custom_target(tsr_package_files ALL DEPENDS ${_tsr_generated} ${_tsr_icons})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessera)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Tessera developers <tessera@corvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "direct printing on Corvane printers")
set(CPACK_PACKAGE_DESCRIPTION "Tessera prints PDF, TIFF and JPEG files directly on network and local
printers of the Corvane family, without a printer driver: each file is
wrapped in a PJL job that carries the job's options and sent to TCP port
9100 or into a local CUPS queue, on up to eight printers in parallel.
Printers are found with SNMP. The print command is added to the file
managers' context menu.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Japanese.ini sets its dialogs in Noto Sans CJK JP; Qt's own texts (message
# box buttons, the file dialog) come in the user's language from Qt's
# translations. libcups is loaded only where a local queue is used, so
# shlibdeps does not see it. The libraries found by shlibdeps are added to
# this.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-translations-l10n, libcups2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${TSR_PKG_DIR}/debian/postinst ${TSR_PKG_DIR}/debian/prerm ${TSR_PKG_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
