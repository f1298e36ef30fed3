# The Debian package: "cpack -G DEB" in a build folder (after the build) makes
# corla_<version>_<arch>.deb with the install's layout under /usr, its dependencies found from
# the libraries the program links (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corla)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text editor for Cyrillic code pages")
set(CPACK_PACKAGE_DESCRIPTION
    "A multiple-document text editor for Windows-1251, DOS 866, KOI8-U, KOI8-R, UTF-7 and UTF-8 \
text, with automatic code page detection, syntax colouring by editable schemes and Hunspell \
spell checking. Big files load on a worker thread while the first screen already shows.")
set(CORLA_PACKAGE_MAINTAINER "Corla developers" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${CORLA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Exec key of the desktop entry is written for the prefix the package installs into.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
include(CPack)
