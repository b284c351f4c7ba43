# The Windows test executable tovrik_windows_tests, included by the
# top-level CMakeLists in the Windows build instead of tests/CMakeLists.txt
# (whose whole suite does not build for Windows yet). It holds the unit
# tests that build and pass there, by name below, and every
# tests/**/*_win32_test.cpp. ctest runs it under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR; the tests are listed when ctest runs
# (PRE_TEST), so the build never starts Wine. Start one wineserver for the
# run first (wineserver -p, its output sent away), or ctest waits about
# 2.4 s a test for the one the first test started.

# GoogleTest and GoogleMock from Debian's sources, with the same toolchain.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

set(TOVRIK_WINDOWS_UNIT_TESTS
    api/app_json_serializer_context_test.cpp
    api/install_profile_request_reader_test.cpp
    api/json_contracts_test.cpp
    api/json_escape_test.cpp
    api/json_value_format_test.cpp
    api/json_writer_test.cpp
    cli/cli_parser_test.cpp
    config/env_loader_test.cpp
    config/env_syntax_test.cpp
    config/profile_loader_test.cpp
    config/profile_management_service_test.cpp
    base/case_mapping_test.cpp
    platform/atomic_write_test.cpp
    platform/file_lock_test.cpp
    platform/wildcard_pattern_test.cpp
    server/log_level_test.cpp
    server/request_gate_test.cpp
    server/route_table_test.cpp
    package/archive_file_test.cpp
    package/archive_name_test.cpp
    package/deflate64_test.cpp
    package/http_download_test.cpp
    package/http_rules_test.cpp
    package/sha256_test.cpp
    package/zip_archive_damage_test.cpp
    package/zip_archive_safety_test.cpp
    package/zip_archive_test.cpp
    package/zip_entry_name_test.cpp
    platform/folder_tree_test.cpp
    supervision/kill_reports_test.cpp
    testing/http_test_server.cpp
    testing/recording_log.cpp
    testing/scoped_environment.cpp
    testing/started_program_win32.cpp
    testing/temp_dir_win32.cpp
    testing/test_socket_win32.cpp
    testing/folder_link_win32.cpp
    testing/unset_env_win32.cpp
    testing/zip_builder.cpp
    testing/zip_extraction_fixture.cpp)
list(TRANSFORM TOVRIK_WINDOWS_UNIT_TESTS PREPEND ${CMAKE_SOURCE_DIR}/tests/)
file(GLOB_RECURSE TOVRIK_WIN32_TESTS CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/tests/*_win32_test.cpp)

# Small Windows programs that the tests start: each
# tests/programs/<name>_win32.cpp becomes tovrik_test_<name>.exe beside the
# test executable, where the tests look for it.
file(GLOB TOVRIK_WIN32_TEST_PROGRAMS CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/tests/programs/*_win32.cpp)
set(TOVRIK_WIN32_TEST_PROGRAM_TARGETS)
foreach(src ${TOVRIK_WIN32_TEST_PROGRAMS})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_win32$" "" name ${name})
  add_executable(tovrik_test_${name} ${src})
  list(APPEND TOVRIK_WIN32_TEST_PROGRAM_TARGETS tovrik_test_${name})
endforeach()

add_executable(tovrik_windows_tests ${TOVRIK_WINDOWS_UNIT_TESTS}
                                    ${TOVRIK_WIN32_TESTS})
# Wine's drive Z: is the Unix root.
target_compile_definitions(tovrik_windows_tests PRIVATE
                           TOVRIK_TEST_DATA="Z:${CMAKE_SOURCE_DIR}/tests/data")
target_include_directories(tovrik_windows_tests PRIVATE
                           ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tovrik_windows_tests PRIVATE
  tovrik_core GTest::gmock GTest::gtest_main)
add_dependencies(tovrik_windows_tests ${TOVRIK_WIN32_TEST_PROGRAM_TARGETS})
gtest_discover_tests(tovrik_windows_tests
  DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 180)
