# kel_add_test(NAME LABEL label SOURCES ... LIBS ... [PROGRAMS MACRO=target ...])
# One GoogleTest executable registered with CTest, every test carrying LABEL. Each program the
# tests start is built first, its path given to them as the macro named for it. The tests and
# the programs they start from folders of their own use the build's engine configuration and its
# lock folder, never the engine's default /tmp/firebird, which may be another user's.
# The target LABEL_tests (unit_tests, ui_tests, ...) builds every executable of one label.
function(kel_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;PROGRAMS" ${ARGN})
  if(NOT KEL_BUILD_TESTS)
    return()
  endif()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  foreach(program ${T_PROGRAMS})
    string(REPLACE "=" ";" program ${program})
    list(GET program 0 macro)
    list(GET program 1 target)
    add_dependencies(${name} ${target})
    target_compile_definitions(${name} PRIVATE ${macro}="$<TARGET_FILE:${target}>")
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${T_LABEL} TIMEOUT 300
    ENVIRONMENT FIREBIRD=${CMAKE_BINARY_DIR}/bin/firebird
      FIREBIRD_LOCK=${CMAKE_BINARY_DIR}/bin/firebird/lock)
  if(NOT TARGET ${T_LABEL}_tests)
    add_custom_target(${T_LABEL}_tests)
  endif()
  add_dependencies(${T_LABEL}_tests ${name})
endfunction()
