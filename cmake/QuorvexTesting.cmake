# quorvex_add_test(NAME name SOURCES a_test.cpp ... LIBS lib ...)
# One GoogleTest executable per folder; ctest runs it with a private
# registry folder so that no test touches the user's settings.
function(quorvex_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(NOT QUORVEX_TESTS)
    set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock quorvex::warnings)
  target_compile_definitions(${T_NAME} PRIVATE
    QUORVEX_DATA_DIR="${QUORVEX_DATA_DIR}"
    QUORVEX_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QUORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(environment "LUMERIS_REGISTRY_DIR=${CMAKE_BINARY_DIR}/test-registry/${T_NAME}")
  if(QUORVEX_SANITIZE)
    # Leaks of the system's own libraries (fontconfig, under Qt) are not ours to mend.
    list(APPEND environment "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan-suppressions.txt")
  endif()
  if(QUORVEX_SANITIZE_THREADS)
    # Qt is not built for ThreadSanitizer, so its own synchronisation is invisible to it.
    list(APPEND environment "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan-suppressions.txt")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${environment}")
endfunction()
