# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel-search)
set(CPACK_PACKAGE_VENDOR Vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "finds web pages where a business can promote itself")
# The long description, in lines that fit the package tools' 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [=[
Vantrel信息搜索 searches one of five Chinese web services for a keyword,
follows every result link and lists the pages that mention the keyword
often enough. A browse window then visits the found pages, pastes prepared
texts into their forms and collects contact data into the result table.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vantrel <packages@vantrel.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.vantrel.com")
# The shared libraries the program links (Qt 6 Widgets, WebEngine and XML,
# libcurl, libsodium, gumbo) are found by dpkg-shlibdeps; the packages below are
# needed at run time without being linked: the X11 platform plugin, Qt's own
# Chinese translations and a font with Chinese characters (either of two).
# (The browser's helper process comes with the WebEngine libraries.)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-microhei")
# Links open in the user's browser (xdg-utils); the MIME database and the
# desktop's file associations send .vxp files to the program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, shared-mime-info, desktop-file-utils")
# Only the program's own files: no test, benchmark or fuzz target installs
# anything, and the package holds no development files.
include(CPack)
