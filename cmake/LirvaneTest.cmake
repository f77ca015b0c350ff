# lirvane_add_test(name SOURCES a.cpp ... LIBS target ...)
# One executable per subject, registered with CTest, run offscreen so window tests
# need no display.
# The longest tests (a minute or more on two cores) start first, so a parallel run does not
# end waiting on one of them alone.
set(LIRVANE_LONG_TESTS tst_entry tst_entry_pg tst_mastercli_pg tst_receiptlist_pg tst_demodata
    tst_demodata_pg tst_masterwindows_pg tst_mainwindow tst_desk_pg tst_mastercli tst_english)

function(lirvane_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LIRVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 600)
  if(name IN_LIST LIRVANE_LONG_TESTS)
    set_tests_properties(${name} PROPERTIES COST 100)
  endif()
endfunction()

# The throwaway PostgreSQL server of the tests: its folder (the Unix socket lives there;
# kept short, a socket path has a length limit) and the fixture that starts and stops it.
string(MD5 _lirvane_pg_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_lirvane_pg_hash}" 0 12 _lirvane_pg_hash)
set(LIRVANE_TEST_PG_DIR "/tmp/lirvane-pg-${_lirvane_pg_hash}" CACHE INTERNAL "")

# lirvane_test_uses_pg_server(test ...): the tests reach the test server (socket folder in
# LIRVANE_TEST_PGHOST, superuser lirvane) and run while the fixture keeps it up. Each makes
# databases (and roles) of its own there, so they may run side by side.
function(lirvane_test_uses_pg_server)
  foreach(t IN LISTS ARGN)
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT
                 "LIRVANE_TEST_PGHOST=${LIRVANE_TEST_PG_DIR}" "LIRVANE_TEST_PGUSER=lirvane")
    set_property(TEST ${t} APPEND PROPERTY FIXTURES_REQUIRED lirvane_pg)
  endforeach()
endfunction()

# lirvane_add_pg_test(name): runs the test executable `name` a second time, as name_pg,
# against the test server (the fixture tests pg_server_start / pg_server_stop).
function(lirvane_add_pg_test name)
  add_test(NAME ${name}_pg COMMAND ${name})
  set_tests_properties(${name}_pg PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LIRVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};LIRVANE_TEST_BACKEND=postgresql"
    TIMEOUT 600)
  if(${name}_pg IN_LIST LIRVANE_LONG_TESTS)
    set_tests_properties(${name}_pg PROPERTIES COST 100)
  endif()
  lirvane_test_uses_pg_server(${name}_pg)
endfunction()
