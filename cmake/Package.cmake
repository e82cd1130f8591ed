# The Debian package: `make package` (cpack) gives tembra_<version>_amd64.deb, which
# installs under /usr in the layout of dist/. Its Depends come from dpkg-shlibdeps. The
# template table is no file of the package: its postinst makes /var/lib/tembra/Tembra.db
# when none is there (linked from beside tembra-ide), so an upgrade never replaces it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tembra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ZAF Systems")
set(CPACK_PACKAGE_CONTACT "Tembra maintainers <maintainers@tembra.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pascal editor with file headers, code templates and a tag browser")
set(CPACK_PACKAGE_DESCRIPTION
  "Tembra is an add-in for a Pascal source editor. It inserts file headers and\n"
  "separators, expands code templates with version stamps, and browses a unit's\n"
  "declarations with incremental search. The package holds tembra-ide, the editor\n"
  "that loads it, and tembra, a command line over the same analysis and templates\n"
  "that also writes tags files for Vim and other editors.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Everything installed without a component, and the package's own link to its table.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Tembra;Unspecified;/;${CMAKE_BINARY_DIR};Tembra;deb;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# An editor for programmers with their tags and language-server tools, as Debian files
# the other IDEs (lazarus-ide, geany): development. Nothing else needs it: optional.
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tembra.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its SQLite driver as a plugin, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
# The windows were designed for fonts these match in width.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2 | fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/dist/debian/postinst ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
