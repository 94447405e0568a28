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

# quorvex_load_whole_runtime(program)
# A program that loads modules starts with the whole platform runtime loaded, as a desktop process
# has the system's libraries: a module installed in any folder (a workstation's processing
# scripts) finds the runtime libraries it links already there, without a search path of its own
# leading to them.
function(quorvex_load_whole_runtime program)
  foreach(library quorvex_system quorvex_registry quorvex_automation quorvex_ui)
    if(TARGET ${library})
      target_link_libraries(${program} PRIVATE ${library})
    endif()
  endforeach()
  target_link_options(${program} PRIVATE "LINKER:--no-as-needed")
endfunction()
