# cmake -DDIST=... -DSETUP=... -DMACRO=... -DCURVIX=... -DSOURCE=... -P MakePackage.cmake
# Lays out the package folder DIST/QuorvexSearch (setup beside its Install folder) and packs it
# as DIST/QuorvexSearch.tar.gz. The folder is made afresh, so nothing of an older package stays.
foreach(var DIST SETUP MACRO CURVIX SOURCE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MakePackage.cmake needs -D${var}=...")
  endif()
endforeach()
set(package "${DIST}/QuorvexSearch")
file(REMOVE_RECURSE "${package}" "${DIST}/QuorvexSearch.tar.gz")
file(MAKE_DIRECTORY "${package}/Install")
file(COPY "${SETUP}" DESTINATION "${package}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY "${MACRO}" "${CURVIX}" DESTINATION "${package}/Install")
file(COPY "${SOURCE}/QuorvexSearch.html" "${SOURCE}/Files.install" DESTINATION "${package}/Install")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar czf QuorvexSearch.tar.gz QuorvexSearch
                WORKING_DIRECTORY "${DIST}" RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "Could not pack ${package}")
endif()
message(STATUS "Package: ${package} and ${DIST}/QuorvexSearch.tar.gz")
