#!/usr/bin/env bash
# Builds tovrik and runs the whole test suite in a plain build, under
# AddressSanitizer+UndefinedBehaviorSanitizer and under ThreadSanitizer, then
# runs each fuzzer for a minute. Fails on the first failure.
#   scripts/test.sh                  everything
#   scripts/test.sh plain [asan] ... only the named stages (plain asan tsan fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

stages=("$@")
[[ ${#stages[@]} -gt 0 ]] || stages=(plain asan tsan fuzz)
jobs=$(nproc)
fuzz_seconds=${TOVRIK_FUZZ_SECONDS:-60}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

suite() {  # suite <build folder> <cmake options...>
  local dir=$1
  shift
  echo "=== $dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j $((jobs * 2)) --timeout 300
}

fuzz() {
  echo "=== build-fuzz"
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja \
    -DTOVRIK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz -j "$jobs"
  local pids=() names=()
  for bin in build-fuzz/*_fuzzer; do
    [[ -x "$bin" ]] || continue
    local name corpus
    name=$(basename "$bin")
    corpus=$(mktemp -d)
    [[ -d "fuzz/corpus/$name" ]] && cp -r "fuzz/corpus/$name/." "$corpus/"
    echo "fuzzing $name for ${fuzz_seconds}s"
    "$bin" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "$corpus" >"build-fuzz/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
  done
  local failed=0
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      echo "fuzzer ${names[$i]}: no crash ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/${names[$i]}.log" || true))"
    else
      echo "fuzzer ${names[$i]} FAILED:"
      tail -n 60 "build-fuzz/${names[$i]}.log"
      failed=1
    fi
  done
  return $failed
}

for stage in "${stages[@]}"; do
  case "$stage" in
    plain) suite build ;;
    asan) suite build-asan -DTOVRIK_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug ;;
    tsan) suite build-tsan -DTOVRIK_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
    fuzz) fuzz ;;
    *) echo "unknown stage: $stage" >&2; exit 2 ;;
  esac
done
echo "all stages passed: ${stages[*]}"
