# Installation and the Debian package.
#
# `cmake --install` puts the two programs into bin/, the one manual page that
# documents both into share/man/man1/ (covescan32.1 is a symbolic link to
# covescan.1), and the example captures with the format reference into
# share/doc/covescope/. `cpack -G DEB` packages exactly that tree. Only these
# files are installed: the test binary and the generator tool stay in the
# build tree.
include(GNUInstallDirs)

install(TARGETS covescan32 covescan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The second name of the page is a link made in the build tree; installing a
# link copies the link itself, so both names show the same page.
file(CREATE_LINK covescan.1 ${CMAKE_CURRENT_BINARY_DIR}/covescan32.1 SYMBOLIC)
install(FILES
  ${CMAKE_CURRENT_SOURCE_DIR}/doc/covescan.1
  ${CMAKE_CURRENT_BINARY_DIR}/covescan32.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The examples folder is installed whole, whatever captures it holds, less
# the file that keeps their CR LF line ends in the repository.
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}
  PATTERN .gitattributes EXCLUDE)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/formats.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian package. The shared-library dependencies are computed from the
# installed programs by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME covescope)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Covescope maintainers <maintainers@covescope.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "bubble finder for a multi-player space-trading BBS game")
# The summary becomes the first line of the package description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Covescope reads captures of the game's computer-interface listings
(explored sectors and their warps, ports, course plots) together with its
own binary sector database, and searches the universe of up to 65,535
sectors for bubbles: pockets of sectors reached only through one or a few
entrance sectors. Each bubble goes into a plain-text report with its
sectors, ports, marked warps and, on request, its distances to Terra, the
Stardock, the Class 0 ports or any sector; on request also into a web page
with a map of every bubble, and into a JSON file for scripts.
.
Two programs are included: covescan32, with options for the priority of
its search, and covescan, without them.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Graphviz is loaded when a map is drawn, not linked: its libraries' packages
# are named here, as the programs need them for the web page.
list(JOIN COVESCOPE_GRAPHVIZ_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
