# Installing Tarvex as a desktop program (cmake --install, and the .deb that CPack makes):
#   bin/Tarvex                         the program
#   lib/tarvex/                        its three shared libraries and the .xls reader helper
#   share/org.tarvex.Tarvex/           the files it only reads (UI/res/runtime, map/), found from
#                                      the executable's place (platform/os ProgramFolderOf); not
#                                      share/tarvex, the user's data folder under ~/.local
#   share/doc/tarvex/                  README.md (the manual page points to it), copyright,
#                                      changelog, examples/ (the sample-data scripts)
#   share/applications, share/metainfo, share/mime/packages, share/icons/hicolor
#                                      the desktop entry, AppStream metainfo, file types, icons
#   lib/udev/rules.d                   the rule that gives the seat's user the instruments
# The same build still runs from its build folder (./run.sh): nothing here changes the build
# tree.
include(GNUInstallDirs)

set(TARVEX_APP_ID org.tarvex.Tarvex)
set(TARVEX_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/UI/res/desktop)
set(TARVEX_PRIVATE_LIBDIR lib/tarvex)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installed, the program finds its libraries in ../lib/tarvex, the libraries each other beside
# themselves. The build tree uses the same run path (CMAKE_BUILD_WITH_INSTALL_RPATH), so the
# program's own folder ($ORIGIN) stays first: that is where the build puts the libraries.
set_target_properties(Tarvex PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/../${TARVEX_PRIVATE_LIBDIR}")
set_target_properties(FlyoverNoise SpectraCore PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS Tarvex RUNTIME DESTINATION bin)
install(TARGETS FlyoverNoise SpectraCore LIBRARY DESTINATION ${TARVEX_PRIVATE_LIBDIR} NAMELINK_SKIP)
install(TARGETS tarvex-xls-reader RUNTIME DESTINATION ${TARVEX_PRIVATE_LIBDIR})
# The map's browser, loaded when a map is first shown (dlopen through the program's run path).
set_target_properties(tarvex_web_browser PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS tarvex_web_browser LIBRARY DESTINATION ${TARVEX_PRIVATE_LIBDIR})

install(DIRECTORY ${CMAKE_SOURCE_DIR}/UI/res/runtime/ DESTINATION share/${TARVEX_APP_ID})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/UI/res/map/ DESTINATION share/${TARVEX_APP_ID}/map
  PATTERN vendor.sh EXCLUDE)

# The desktop entry names the program by its installed path, so that the menu and the file
# manager start it whether or not PREFIX/bin is on PATH: the prefix is known only when the
# install runs, so the entry is written then (file(INSTALL) lists it in install_manifest.txt and
# honours DESTDIR, which the package's staging uses).
install(CODE "
  file(READ \"${TARVEX_DESKTOP_DIR}/${TARVEX_APP_ID}.desktop\" _entry)
  string(REPLACE \"@BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/bin\" _entry \"\${_entry}\")
  file(WRITE \"${CMAKE_BINARY_DIR}/desktop/installed/${TARVEX_APP_ID}.desktop\" \"\${_entry}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE
    FILES \"${CMAKE_BINARY_DIR}/desktop/installed/${TARVEX_APP_ID}.desktop\")
")
configure_file(${TARVEX_DESKTOP_DIR}/${TARVEX_APP_ID}.metainfo.xml
  ${CMAKE_BINARY_DIR}/desktop/${TARVEX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/${TARVEX_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${TARVEX_DESKTOP_DIR}/${TARVEX_APP_ID}.mime.xml DESTINATION share/mime/packages
  RENAME ${TARVEX_APP_ID}.xml)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${TARVEX_DESKTOP_DIR}/icons/${size}x${size}/${TARVEX_APP_ID}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${TARVEX_DESKTOP_DIR}/icons/scalable/${TARVEX_APP_ID}.svg
  DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/scripts/udev/70-tarvex-instrument.rules DESTINATION lib/udev/rules.d)
# lintian's overrides, for the package (a system install into /usr) only.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    file(INSTALL \"${TARVEX_DESKTOP_DIR}/lintian-overrides\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/lintian/overrides\" RENAME tarvex)
  endif()")

# What a Debian package carries besides: its copyright file, a compressed changelog and the
# manual page.
install(FILES ${TARVEX_DESKTOP_DIR}/copyright ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/tarvex)
# The scripts that make the README's sample data, so that its first steps can be walked from an
# installed program (run with python3: they are not programs of their own here).
install(FILES ${CMAKE_SOURCE_DIR}/scripts/sample-log.py ${CMAKE_SOURCE_DIR}/scripts/sample-airport.py
  DESTINATION share/doc/tarvex/examples)
set(_changelog ${CMAKE_BINARY_DIR}/desktop/changelog.gz)
set(_manpage ${CMAKE_BINARY_DIR}/desktop/Tarvex.1.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND gzip -9n -c ${TARVEX_DESKTOP_DIR}/changelog > ${_changelog}
  DEPENDS ${TARVEX_DESKTOP_DIR}/changelog VERBATIM)
add_custom_command(OUTPUT ${_manpage}
  COMMAND gzip -9n -c ${TARVEX_DESKTOP_DIR}/Tarvex.1 > ${_manpage}
  DEPENDS ${TARVEX_DESKTOP_DIR}/Tarvex.1 VERBATIM)
add_custom_target(tarvex_package_docs ALL DEPENDS ${_changelog} ${_manpage})
# ./run.sh builds the program alone; what installing it needs besides is built with it, so that
# cmake --install works after ./run.sh.
add_dependencies(Tarvex tarvex_package_docs)
install(FILES ${_changelog} DESTINATION share/doc/tarvex)
install(FILES ${_manpage} DESTINATION share/man/man1)

# Into a prefix of the user's own (no DESTDIR: not the package's staging), the desktop learns
# the file types and the entry at once, as a package's triggers would tell it.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/DesktopUpdates.cmake\")
  endif()
")

# cmake --build BUILD --target uninstall: removes what the last install into a prefix listed
# (install_manifest.txt), the folders it leaves empty, and tells the desktop.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
  VERBATIM)

# The .deb: cpack -G DEB in a build folder (scripts/make-package.sh does it all).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR "Tarvex")
set(CPACK_PACKAGE_CONTACT "Tarvex developers <developers@tarvex.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sound level meter data and airport noise analysis")
set(CPACK_PACKAGE_DESCRIPTION
  "Tarvex reads what sound level meters recorded (instrument logs and data
files, WAV recordings, flash pages over USB HID), draws level-time curves,
finds noise events and computes event and day metrics. It keeps an
airport-noise database with flight-schedule import from workbooks,
event-to-flight matching and daily reports. Its user interface is in
Chinese.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The shared libraries' packages come from dpkg-shlibdeps (its own two libraries are private);
# the programs it starts and the ODBC manager are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# wx3.2-i18n: the toolkit's Chinese catalog, which the program loads for its stock texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, unixodbc, hicolor-icon-theme, wx3.2-i18n")
# python3-openpyxl: the sample-data scripts of share/doc/tarvex/examples write workbooks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei | fonts-noto-cjk, libsqliteodbc, python3-openpyxl")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Its own maintainer scripts: udev told of the rule; in their place CPack would call ldconfig,
# which private libraries (found by run path) do not need.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${TARVEX_DESKTOP_DIR}/postinst ${TARVEX_DESKTOP_DIR}/postrm)
include(CPack)
