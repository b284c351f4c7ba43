# Cross build of the Windows x86-64 executables with Debian's mingw-w64
# (package g++-mingw-w64-x86-64-posix: GCC with POSIX threads, which
# std::thread and std::mutex need). Every executable is linked statically,
# so that it imports only KERNEL32, msvcrt and the system DLLs it names, and
# runs under Wine through CMAKE_CROSSCOMPILING_EMULATOR, which ctest uses.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVRIK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVRIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVRIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVRIK_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw tree only: /usr/include holds
# Linux headers that break the Windows build (bits/wordsize.h).
set(CMAKE_FIND_ROOT_PATH /usr/${TOVRIK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# libz.a, not the import library libz.dll.a.
set(ZLIB_USE_STATIC_LIBS ON)

# Windows 10 API; no rarely used parts of windows.h, and no min/max macros
# (they break std::numeric_limits<T>::max() and time_point::min()).
set(TOVRIK_WIN32_DEFINES
    "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DWIN32_LEAN_AND_MEAN -DNOMINMAX")
set(CMAKE_C_FLAGS_INIT "${TOVRIK_WIN32_DEFINES}")
set(CMAKE_CXX_FLAGS_INIT "${TOVRIK_WIN32_DEFINES}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
