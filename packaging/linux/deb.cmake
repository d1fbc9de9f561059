# The Debian package, made by CPack from the install rules of the build:
#   cmake --build --preset deb      # build/deb/vantrel-desktop_<version>_amd64.deb
# Its dependencies are those of the libraries that the program links, as dpkg-shlibdeps finds
# them. Reads VANTREL_RELEASES ("<version> <date>", newest first) from packaging/linux.

set(maintainer "${VANTREL_PUBLISHER} <desktop@vantrel.com>")

# The package's changelog, in Debian's format, one entry a release; a package of upstream's own
# ("native") keeps it in changelog.gz.
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
set(entries "")
foreach(release IN LISTS VANTREL_RELEASES)
  separate_arguments(release)
  list(GET release 0 version)
  list(GET release 1 date)
  execute_process(COMMAND date --utc --rfc-email --date ${date}
    OUTPUT_VARIABLE timestamp OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "-" "~" version ${version})
  string(APPEND entries "${VANTREL_PACKAGE_NAME} (${version}) stable; urgency=medium\n\n"
    "  * ${VANTREL_PRODUCT_NAME} ${version}.\n\n -- ${maintainer}  ${timestamp}\n\n")
endforeach()
file(CONFIGURE OUTPUT ${changelog} CONTENT "${entries}" @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${VANTREL_GZIP} -9 -n -k -f ${changelog}
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(vantrel_debian_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VANTREL_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VANTREL_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR ${VANTREL_PUBLISHER})
set(CPACK_PACKAGE_VERSION ${VANTREL_VERSION})
# A pre-release ("1.0.0-rc.1") sorts before its release in Debian's order only with "~".
string(REPLACE "-" "~" CPACK_DEBIAN_PACKAGE_VERSION ${VANTREL_VERSION})
execute_process(COMMAND ${VANTREL_DPKG} --print-architecture OUTPUT_VARIABLE architecture
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${architecture})
set(CPACK_DEBIAN_FILE_NAME
  ${CPACK_PACKAGE_NAME}_${CPACK_DEBIAN_PACKAGE_VERSION}_${architecture}.deb)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${maintainer})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VANTREL_APP_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "${VANTREL_PRODUCT_NAME} web application in a desktop window")
# Lines of at most 80 characters; CPack indents them as the control file wants.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "${VANTREL_PRODUCT_NAME} desktop opens the ${VANTREL_PRODUCT_NAME} web application in a "
  "window of its own,\n"
  "with its own icon and menu entry, outside the web browser. Links to other\n"
  "sites open in the web browser, mail addresses in the mail program and phone\n"
  "numbers in the dialler. The web application is given no access to the\n"
  "computer beyond what a web page has.")
include(CPack)
# For the tests, which install it.
set(VANTREL_DEB ${CMAKE_BINARY_DIR}/${CPACK_DEBIAN_FILE_NAME} PARENT_SCOPE)
