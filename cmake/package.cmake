# `cpack -G DEB` in the build folder makes <name>_<version>_<arch>.deb of the
# install tree under /usr. Its Depends are worked out by dpkg-shlibdeps from
# the libraries the program links, not listed by hand.
set(JOTTIQUE_PACKAGE_MAINTAINER "${manifest_author}" CACHE STRING
  "The package's Maintainer field (\"Name <address>\")")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${manifest_package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${manifest_description})
# Without it CPack fills the long description with a generic template.
# Lines as the control file shows them (under 80 characters).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Notes live in one JSON document file; each has a title, a Markdown body,"
  "hierarchical tags and a timestamp. They are shown as Markdown with"
  "highlighted, copyable code blocks, can be searched, filtered through a tag"
  "tree and sorted, and can be sent to an AI service with your own API key to"
  "improve and title them.")
set(CPACK_PACKAGE_CONTACT "${JOTTIQUE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
