# The Windows test executable tovrik_windows_tests, included by the
# top-level CMakeLists in the Windows build instead of tests/CMakeLists.txt.
# It takes every tests/**/*.cpp, as the Linux test executable does, but for
# the POSIX-specific files named below, and the test helpers in the Windows
# form: tests/testing/<name>_win32.cpp in place of <name>.cpp where a twin
# exists. A new test thus runs on both builds unless it is left out here.
# ctest runs it under Wine through CMAKE_CROSSCOMPILING_EMULATOR; the tests
# are listed when ctest runs (PRE_TEST), so the build never starts Wine.
# Start one wineserver for the run first (wineserver -p, its output sent
# away), or ctest waits about 2.4 s a test for the one the first test
# started.

# GoogleTest and GoogleMock from Debian's sources, with the same toolchain.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# Files below tests/ that the Windows build leaves out, each with why.
set(TOVRIK_WINDOWS_LEFT_OUT_TESTS
    # Helpers that fork, wait for and signal POSIX processes.
    testing/child_process.cpp
    testing/run_binary.cpp
    testing/server_process.cpp
    testing/child_environment.cpp
    # The POSIX process table: pgrep, /proc and POSIX regular expressions
    # (process_table_win32_test.cpp covers the Windows one).
    platform/process_table_pgrep_test.cpp
    platform/process_table_test.cpp
    # posix_spawn, sessions and descriptors (spawn_win32_test.cpp).
    platform/spawn_test.cpp
    # The /proc figures (process_figures_win32_test.cpp).
    platform/process_figures_test.cpp
    # Console streams against /dev/full, SIGPIPE and folders read as files.
    platform/console_test.cpp
    # The libcurl download over TLS (http_download_win32_test.cpp).
    package/http_download_tls_test.cpp
    # platform/dynamic_library has no Windows form (nothing there loads one).
    platform/dynamic_library_test.cpp
    # Descriptor counts, rlimits and PATH_MAX (zip_archive_win32_test.cpp
    # has the Windows length rules).
    package/zip_archive_bounds_test.cpp
    # The end-to-end tests drive the Linux executable; scripts/
    # windows-smoke.sh covers the Windows one end to end.
    e2e/cli_e2e_test.cpp
    e2e/download_e2e_test.cpp
    e2e/install_e2e_test.cpp
    e2e/process_e2e_test.cpp
    e2e/server_e2e_test.cpp
    e2e/update_e2e_test.cpp
    e2e/version_e2e_test.cpp)
file(GLOB_RECURSE TOVRIK_WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/tests/*.cpp)
list(FILTER TOVRIK_WINDOWS_TEST_SOURCES EXCLUDE REGEX "/tests/programs/")
foreach(twin ${TOVRIK_WINDOWS_TEST_SOURCES})
  if(twin MATCHES "/tests/testing/(.*)_win32\\.cpp$")
    list(REMOVE_ITEM TOVRIK_WINDOWS_TEST_SOURCES
         ${CMAKE_SOURCE_DIR}/tests/testing/${CMAKE_MATCH_1}.cpp)
  endif()
endforeach()
foreach(left_out ${TOVRIK_WINDOWS_LEFT_OUT_TESTS})
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/tests/${left_out})
    message(FATAL_ERROR "left-out test file tests/${left_out} is gone")
  endif()
  list(REMOVE_ITEM TOVRIK_WINDOWS_TEST_SOURCES
       ${CMAKE_SOURCE_DIR}/tests/${left_out})
endforeach()

# Single tests of the files above that do not pass on Windows yet, each
# group with why; they run on Linux.
set(TOVRIK_WINDOWS_LEFT_OUT_CASES)
# Figures Wine does not give as Windows does (private bytes and handle
# count 0, one thread counted), a proxy table read from the environment
# that WinHTTP does not use, and a folder's creation time, which Wine
# moves when an entry is added to the folder.
list(APPEND TOVRIK_WINDOWS_LEFT_OUT_CASES
     MetricsEndpointsTest.SystemSnapshotOfTheServingProcess
     HealthCheckServiceTest.SystemSnapshotOfThisProcess
     WorkerPoolTest.SpareThreadsEndAfterTheIdlePeriodAndLaterWorkStillRuns
     HttpDownloadProxyTest.*
     FileTimesTest.FolderCreationTimeIsWhenItWasMade)
list(JOIN TOVRIK_WINDOWS_LEFT_OUT_CASES ":" TOVRIK_WINDOWS_CASE_FILTER)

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
  target_link_libraries(tovrik_test_${name} PRIVATE shell32)
  list(APPEND TOVRIK_WIN32_TEST_PROGRAM_TARGETS tovrik_test_${name})
endforeach()

add_executable(tovrik_windows_tests ${TOVRIK_WINDOWS_TEST_SOURCES})
target_include_directories(tovrik_windows_tests PRIVATE
                           ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tovrik_windows_tests PRIVATE
  tovrik_core GTest::gmock GTest::gtest_main)
# Fixtures are read from the source tree, which Wine reaches through its
# drive of the Linux root.
target_compile_definitions(tovrik_windows_tests PRIVATE
  TOVRIK_TEST_DATA="Z:${CMAKE_SOURCE_DIR}/tests/data")
add_dependencies(tovrik_windows_tests ${TOVRIK_WIN32_TEST_PROGRAM_TARGETS})
gtest_discover_tests(tovrik_windows_tests
  DISCOVERY_MODE PRE_TEST
  TEST_FILTER "-${TOVRIK_WINDOWS_CASE_FILTER}"
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 180)
