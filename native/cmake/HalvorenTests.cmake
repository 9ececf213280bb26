# halvoren_add_test(NAME name SOURCES a.cpp ... [LIBS lib ...] [WINDOW])
# WINDOW runs the test under a private X server and session bus.
find_package(GTest QUIET)
include(GoogleTest)

function(halvoren_add_test)
  cmake_parse_arguments(T "WINDOW" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  if(T_WINDOW)
    add_test(NAME ${T_NAME}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/with-display.sh $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  # A GLib critical is a fault in a test, not a line in its log.
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300 ENVIRONMENT "G_DEBUG=fatal-criticals")
endfunction()
