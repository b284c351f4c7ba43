#!/usr/bin/env bash
# Builds tovrik and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tovrik
exec build/tovrik help
