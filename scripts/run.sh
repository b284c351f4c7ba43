#!/usr/bin/env bash
# Builds tovrik and runs its main job: the control server, in the folder
# run/, with the example configuration (copied there once, then yours to
# edit). Stop it with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tovrik
mkdir -p run
[[ -f run/tovrik.env ]] || cp examples/tovrik.env run/tovrik.env
cd run
exec ../build/tovrik
