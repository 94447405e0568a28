# Read by CPack for each generator: the tarball holds the tree from its root (bin/, lib/, share/),
# to be unpacked anywhere; the Debian package puts it under /usr.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
endif()
