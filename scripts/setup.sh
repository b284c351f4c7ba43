#!/usr/bin/env bash
# Installs the Debian packages that building and testing tovrik need, and only
# those that are missing; does nothing when all are present.
#   scripts/setup.sh          build and test packages
#   scripts/setup.sh --bench  also the reference tools of the benchmarks
#   scripts/setup.sh --windows  also the Windows cross build and Wine
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libcurl4-openssl-dev zlib1g-dev libfmt-dev
  libgtest-dev libgmock-dev
  clang-14 libclang-rt-14-dev clang-format-14
  dpkg-dev file
  procps coreutils ca-certificates openssl
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(wrk nginx unzip curl zip time supervisor)
fi
if [[ "${1:-}" == "--windows" ]]; then
  # GoogleTest's sources (googletest) are built with the cross compiler;
  # the smoke test under Wine asks with curl and serves packages with python3.
  packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest
             wine64 wine curl python3)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
