# The Windows build's libraries, included by the top-level CMakeLists when
# the toolchain targets Windows (cmake/mingw-w64-x86_64.cmake). Debian has no
# mingw build of Boost.JSON, Boost.URL, fmt or GoogleTest, so:
# - the compiler gets a folder that holds only links to Debian's Boost and
#   fmt headers (all of /usr/include would break the build);
# - Boost.JSON and Boost.URL are compiled from their sources in one
#   translation unit, fmt is used header-only;
# - the targets keep the names the Linux packages give them (Boost::json,
#   Boost::url, fmt::fmt), so the rest of the build names them the same way.
# Every executable that links the library also gets the manifest that sets
# the UTF-8 code page. Windows imports (sockets, WinHTTP) are linked here.

enable_language(RC)

set(TOVRIK_HEADER_LINKS ${CMAKE_BINARY_DIR}/system-include)
foreach(lib boost fmt)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "/usr/include/${lib} is missing: install "
                        "libboost1.81-dev and libfmt-dev")
  endif()
  if(NOT EXISTS ${TOVRIK_HEADER_LINKS}/${lib})
    file(MAKE_DIRECTORY ${TOVRIK_HEADER_LINKS})
    file(CREATE_LINK /usr/include/${lib} ${TOVRIK_HEADER_LINKS}/${lib} SYMBOLIC)
  endif()
endforeach()

# The manifest, linked into every executable that links the libraries below.
add_library(tovrik_manifest OBJECT ${CMAKE_SOURCE_DIR}/cmake/windows/manifest.rc)

add_library(tovrik_windows_libraries STATIC
            ${CMAKE_SOURCE_DIR}/cmake/windows/boost_libraries.cpp)
target_include_directories(tovrik_windows_libraries SYSTEM PUBLIC
                           ${TOVRIK_HEADER_LINKS})
target_compile_definitions(tovrik_windows_libraries PUBLIC FMT_HEADER_ONLY)
target_link_libraries(tovrik_windows_libraries INTERFACE
  $<TARGET_OBJECTS:tovrik_manifest> ws2_32 mswsock winhttp ntdll)
add_library(Boost::json ALIAS tovrik_windows_libraries)
add_library(Boost::url ALIAS tovrik_windows_libraries)
add_library(fmt::fmt ALIAS tovrik_windows_libraries)

# Picks the Windows build's sources from the list in `var` (every .cpp
# below src/): the _win32.cpp files in place of the _posix.cpp ones, without
# the Linux-only download through libcurl.
set(TOVRIK_WINDOWS_LEFT_OUT
    # Linux-only: the libcurl download (WinHTTP takes its place).
    package/curl_library.cpp package/http_download.cpp)
function(tovrik_pick_windows_sources var)
  set(sources ${${var}})
  list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  foreach(left_out ${TOVRIK_WINDOWS_LEFT_OUT})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/${left_out})
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

