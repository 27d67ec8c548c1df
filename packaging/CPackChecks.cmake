# Read by cpack: a Debian package installs under /usr, and the programs inside
# must have been built for that prefix.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "This build runs from ${CPACK_PACKAGING_INSTALL_PREFIX}; a Debian package needs a build "
    "configured with -DCMAKE_INSTALL_PREFIX=/usr (scripts/package makes one).")
endif()
