# Included by the install into a prefix and by its uninstall (CMAKE_INSTALL_PREFIX set): the
# prefix's two desktop databases brought up to date, so that the desktop knows at once which
# file types there are and which program opens them, as a package's triggers would tell it.
# Without the tools (no desktop), nothing is done.
find_program(_tarvex_mime update-mime-database)
find_program(_tarvex_apps update-desktop-database)
if(_tarvex_mime AND IS_DIRECTORY "${CMAKE_INSTALL_PREFIX}/share/mime/packages")
  execute_process(COMMAND "${_tarvex_mime}" "${CMAKE_INSTALL_PREFIX}/share/mime" OUTPUT_QUIET ERROR_QUIET)
endif()
if(_tarvex_apps AND IS_DIRECTORY "${CMAKE_INSTALL_PREFIX}/share/applications")
  execute_process(COMMAND "${_tarvex_apps}" "${CMAKE_INSTALL_PREFIX}/share/applications" OUTPUT_QUIET ERROR_QUIET)
endif()
