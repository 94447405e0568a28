# The packages of the installed tree (`cmake --build BUILD --target package`, or scripts/package
# for a Release build): quorvex-search_VERSION_ARCH.deb and a .tar.gz of the same tree, in
# BUILD/dist. The .deb's dependencies are worked out from the shared libraries it holds.
set(CPACK_PACKAGE_NAME "quorvex-search")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Quorvex search developers")
set(CPACK_PACKAGE_CONTACT "Quorvex search developers <quorvex-search@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MS/MS peak-list export and protein search plug-in for the Lumeris workstation")
set(CPACK_PACKAGE_DESCRIPTION "The Quorvex search plug-in groups, sums, centroids and thresholds the
MS/MS scans of an LC-MS/MS run and writes them as a peak-list query file, then
opens a browser on a search server's form with the file filled in. The package
holds the plug-in and its installer, the Curvix numerical library, the Lumeris
workstation stand-in that reads mzML files (the lumeris command and its
window), the tools reg, regsvr32 and autocall, and a local stand-in of a search
server that can run comet-ms behind it.")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/dist")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE quorvex_deb_arch
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT quorvex_deb_arch)
  set(quorvex_deb_arch "${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${quorvex_deb_arch}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The runtime libraries of lib/quorvex are private: dpkg-shlibdeps finds them in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/platform/system;${CMAKE_BINARY_DIR}/platform/registry;${CMAKE_BINARY_DIR}/platform/automation;${CMAKE_BINARY_DIR}/platform/ui")
# The browser's search step and the search engine behind the server stand-in; everything else
# works without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium, chromium-driver, comet-ms")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "snakemake")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")

# The Debian package installs under /usr; the tarball is the same tree from its root.
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/CPackGenerators.cmake")

include(CPack)
