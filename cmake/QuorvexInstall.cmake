# What `cmake --install` lays out (and the package holds), under the prefix:
#   bin/                   the programs
#   lib/quorvex/           the platform's runtime libraries and the modules
#   lib/quorvex/QuorvexSearch/   the plug-in's package (setup beside Install/), also reached as
#                          share/quorvex/QuorvexSearch: the programs and modules in it are of this
#                          machine's architecture, so they live under lib/
#   share/quorvex/         the example's proteins, the batch workflow
#   share/applications/, share/icons/, share/man/man1/, share/doc/quorvex-search/
# Every search path written into an installed file is relative to that file, so the tree works
# wherever it is unpacked and holds nothing of the build.
include(GNUInstallDirs)

set(QUORVEX_INSTALL_LIBDIR "lib/quorvex")
set(QUORVEX_INSTALL_PLUGIN_DIR "${QUORVEX_INSTALL_LIBDIR}/QuorvexSearch")
set(QUORVEX_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvex-search")
find_program(QUORVEX_GZIP gzip)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(QUORVEX_FIND_BUILT_MODULES)
  install(CODE [[message(STATUS "This build's lumeris holds paths of the build, to find its modules when "
    "none is installed beside it: scripts/package makes a tree without them (QUORVEX_FIND_BUILT_MODULES=OFF)")]])
endif()

# Only what is part of this build is installed (QUORVEX_SKIP may leave folders out).
function(quorvex_present_targets out)
  set(present "")
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      list(APPEND present ${target})
    endif()
  endforeach()
  set(${out} ${present} PARENT_SCOPE)
endfunction()

# The programs also look in their own folder: the workstation's system folder holds copies of
# the registration tool and the runtime side by side.
quorvex_present_targets(programs lumeris lumeris-workstation reg regsvr32 autocall search-server)
set_target_properties(${programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../${QUORVEX_INSTALL_LIBDIR}:$ORIGIN")
install(TARGETS ${programs} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

quorvex_present_targets(libraries quorvex_system quorvex_registry quorvex_automation quorvex_ui
  QuorvexMacro Curvix QuorvexQtToolkit WebBrowser)
set_target_properties(${libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${libraries} LIBRARY DESTINATION "${QUORVEX_INSTALL_LIBDIR}")

if(TARGET setup AND TARGET QuorvexMacro AND TARGET Curvix)
  set_target_properties(setup PROPERTIES INSTALL_RPATH "$ORIGIN/..:$ORIGIN")
  install(TARGETS setup RUNTIME DESTINATION "${QUORVEX_INSTALL_PLUGIN_DIR}")
  install(TARGETS QuorvexMacro Curvix LIBRARY DESTINATION "${QUORVEX_INSTALL_PLUGIN_DIR}/Install")
  install(FILES setup/package/QuorvexSearch.html setup/package/Files.install
    DESTINATION "${QUORVEX_INSTALL_PLUGIN_DIR}/Install")
  install(CODE "
    set(share \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/quorvex\")
    file(MAKE_DIRECTORY \"\${share}\")
    file(CREATE_LINK ../../${QUORVEX_INSTALL_PLUGIN_DIR} \"\${share}/QuorvexSearch\" SYMBOLIC)")
endif()

install(FILES examples/example-proteins.fasta DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/quorvex")
install(FILES workflow/Snakefile workflow/config.yaml DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/quorvex/workflow")
install(DIRECTORY workflow/scripts workflow/profiles DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/quorvex/workflow"
  PATTERN "__pycache__" EXCLUDE)

if(TARGET lumeris-workstation)
  install(FILES packaging/lumeris-workstation.desktop DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
  install(FILES packaging/lumeris-workstation.svg
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps")
endif()

# A manual page per program, from its own --help (help2man), where the program has one; regsvr32
# answers only to its module arguments, so its page is written by hand.
find_program(QUORVEX_HELP2MAN help2man)
if(QUORVEX_HELP2MAN AND QUORVEX_GZIP)
  set(pages "")
  set(man_dir "${CMAKE_BINARY_DIR}/man")
  # program, the option that prints its usage, the page's one-line description
  set(man_entries
    "lumeris|--help|command line of the Lumeris workstation stand-in: export, run, register, settings"
    "lumeris-workstation|--help|the Lumeris workstation window"
    "reg|/?|query, add, delete and export keys of the platform registry"
    "autocall|--help|call a method of an automation object by name"
    "search-server|--help|local stand-in of a protein search server"
    "setup|--help|installer of the Quorvex search plug-in")
  foreach(entry IN LISTS man_entries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 program)
    list(GET fields 1 help_option)
    list(GET fields 2 description)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(page "${man_dir}/${program}.1")
    add_custom_command(OUTPUT "${page}.gz"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${man_dir}"
      COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen
        "${QUORVEX_HELP2MAN}" --no-info --no-discard-stderr "--help-option=${help_option}"
        "--version-string=${PROJECT_VERSION}" "--name=${description}" --section=1 --output "${page}"
        "$<TARGET_FILE:${program}>"
      COMMAND "${QUORVEX_GZIP}" -9nf "${page}"
      DEPENDS ${program}
      COMMENT "Manual page of ${program}"
      VERBATIM)
    list(APPEND pages "${page}.gz")
  endforeach()
  set(page "${man_dir}/regsvr32.1")
  add_custom_command(OUTPUT "${page}.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${man_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/packaging/regsvr32.1" "${page}"
    COMMAND "${QUORVEX_GZIP}" -9nf "${page}"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/regsvr32.1"
    VERBATIM)
  list(APPEND pages "${page}.gz")
  add_custom_target(manpages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
else()
  message(STATUS "help2man not found: no manual pages (scripts/install-deps installs it)")
endif()

# The release notes, compressed as Debian keeps them.
if(QUORVEX_GZIP)
  set(changelog "${CMAKE_BINARY_DIR}/packaging/changelog")
  add_custom_command(OUTPUT "${changelog}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/packaging/changelog" "${changelog}"
    COMMAND "${QUORVEX_GZIP}" -9nf "${changelog}"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog"
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS "${changelog}.gz")
  install(FILES "${changelog}.gz" DESTINATION "${QUORVEX_INSTALL_DOCDIR}")
endif()
install(FILES README.md packaging/copyright DESTINATION "${QUORVEX_INSTALL_DOCDIR}")
