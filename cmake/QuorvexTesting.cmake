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
  # The test helpers every test may use (platform/system/testing) are named from the top.
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${T_NAME} PRIVATE
    QUORVEX_DATA_DIR="${QUORVEX_DATA_DIR}"
    QUORVEX_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QUORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  quorvex_sanitizer_test_environment(environment)
  list(APPEND environment "LUMERIS_REGISTRY_DIR=${CMAKE_BINARY_DIR}/test-registry/${T_NAME}")
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# quorvex_sanitizer_test_environment(VAR): the environment every test of a sanitizer build runs
# with (empty for other builds), for tests added without quorvex_add_test as well.
function(quorvex_sanitizer_test_environment var)
  set(environment "")
  if(QUORVEX_SANITIZE)
    # Leaks of the system's own libraries (fontconfig, under Qt) are not ours to mend.
    list(APPEND environment "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan-suppressions.txt")
    # GCC 12's AddressSanitizer runtime, intercepting __tls_get_addr, can crash LeakSanitizer's
    # tracer when a forked child exits (a fault of that runtime, seen in about one run in four).
    list(APPEND environment "ASAN_OPTIONS=intercept_tls_get_addr=0")
  endif()
  if(QUORVEX_SANITIZE_THREADS)
    # Qt is not built for ThreadSanitizer, so its own synchronisation is invisible to it.
    list(APPEND environment "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan-suppressions.txt")
  endif()
  set(${var} "${environment}" PARENT_SCOPE)
endfunction()
