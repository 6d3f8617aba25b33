# The Debian package (scripts/package.sh): `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr. Depends is computed from the installed binaries by dpkg-shlibdeps.
set(TARN_MAINTAINER "Tarn Mouse Configurator developers <developers@tarnmouse.org>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarn-mouse)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TARN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator for the Tarn USB gaming mouse")
# CPack puts the summary first and indents the rest; an empty line becomes the " ." separator.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarn Mouse Configurator edits everything a Tarn USB gaming mouse keeps on
board and writes it to the mouse: five on-board profiles, sixteen remappable
buttons, up to eight DPI levels with colours, report rate, lift-off distance,
key response, X/Y sensitivity, lighting, macros and recoil patterns.

The package holds the desktop program (tarn-mouse), the command-line tool
tarnctl for scripting (settings as JSON, get and set by name) and
tarn-virtual-mouse, an emulated mouse to try everything without the
hardware.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without Qt's Wayland plugin the program still runs in a Wayland session, through XWayland, where
# its recording and key capture see only X11 windows.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
