# Installation under a prefix and the Debian package.
#   cmake --install build --prefix /usr/local
#   cd build && cpack -G DEB
# The program finds its encoder module beside itself (the build tree) or in
# <prefix>/lib/quenbar, one level up from bin.
if(TARGET quenbar)
  install(TARGETS quenbar RUNTIME DESTINATION bin)
endif()
install(TARGETS quenbar-cli RUNTIME DESTINATION bin)
install(TARGETS rendrel rendrel_window LIBRARY DESTINATION lib/quenbar)

# The package names the same addresses as the About box unless told otherwise, and
# only those it has: no Homepage field without a web address, a maintainer without
# an e-mail address when there is none.
set(QUENBAR_PACKAGE_HOMEPAGE "${QUENBAR_WEB_ADDRESS}" CACHE STRING "Web address of the project (none when empty)")
if(QUENBAR_SUPPORT_ADDRESS)
  set(quenbar_default_maintainer "QUENBAR maintainers <${QUENBAR_SUPPORT_ADDRESS}>")
else()
  set(quenbar_default_maintainer "QUENBAR maintainers")
endif()
set(QUENBAR_PACKAGE_MAINTAINER "${quenbar_default_maintainer}" CACHE STRING "Maintainer of the Debian package")

set(CPACK_PACKAGE_NAME quenbar)
set(CPACK_PACKAGE_VENDOR "QUENBAR")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converts video files and image lists to MPEG for VCD, SVCD and DVD")
set(CPACK_PACKAGE_DESCRIPTION "QUENBAR turns video files and lists of still images into MPEG program
streams for Video CD, Super Video CD and DVD, in NTSC or PAL, from a small
window or from the command line (quenbar-cli).")
set(CPACK_PACKAGE_CONTACT ${QUENBAR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
if(QUENBAR_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUENBAR_PACKAGE_HOMEPAGE})
endif()
# Runtime libraries come from dpkg-shlibdeps on the installed binaries and module.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Help pages and the preview open through the desktop's opener.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
