# quorvex_add_server_module(NAME name SOURCES a.cpp ... LIBS lib ...)
# An in-process automation server: a MODULE library named NAME.so (no "lib"
# prefix) whose only exported symbols are the four entry points.
function(quorvex_add_server_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;LIBS" ${ARGN})
  set(map "${PROJECT_SOURCE_DIR}/cmake/InprocServer.map")
  add_library(${M_NAME} MODULE ${M_SOURCES})
  set_target_properties(${M_NAME} PROPERTIES PREFIX "" OUTPUT_NAME "${M_NAME}" LINK_DEPENDS "${map}")
  target_link_libraries(${M_NAME} PRIVATE ${M_LIBS} quorvex::warnings)
  target_link_options(${M_NAME} PRIVATE
    "LINKER:--version-script=${map}" "LINKER:--exclude-libs,ALL" "LINKER:--no-undefined")
endfunction()
