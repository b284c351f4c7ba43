#!/usr/bin/env bash
# Cross-builds the Windows x86-64 executable build-windows/tovrik.exe with
# mingw-w64 (cmake/mingw-w64-x86_64.cmake), installing the Debian packages
# that are missing first. The result is statically linked and runs under
# Wine:
#   WINEPREFIX=$(mktemp -d) /usr/lib/wine/wine64 build-windows/tovrik.exe version
#   scripts/build-windows.sh            the executable
#   scripts/build-windows.sh TARGET...  the named targets instead
#                                       (tovrik_windows_tests, all)
# TOVRIK_JOBS sets the number of parallel compile jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --windows

targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(tovrik)
cmake -S . -B build-windows -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-windows -j "${TOVRIK_JOBS:-$(nproc)}" --target "${targets[@]}"
