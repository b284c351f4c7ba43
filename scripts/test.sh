#!/usr/bin/env bash
# Builds tovrik and runs the whole test suite in a plain build, under
# AddressSanitizer+UndefinedBehaviorSanitizer and under ThreadSanitizer; then
# builds the fuzzers with clang, replays their committed corpora and fuzzes
# each for a minute; then cross-builds the Windows executable and its unit
# tests, runs them under Wine and smoke-tests the executable there
# (scripts/windows-smoke.sh); last, checks that the tracked sources are
# formatted.
# Every build treats warnings as errors. Fails on the first failure.
#   scripts/test.sh                  everything
#   scripts/test.sh plain [asan] ... only the named stages
#                                    (plain asan tsan fuzz windows format)
# TOVRIK_JOBS sets the build and test parallelism (default: all processors),
# TOVRIK_FUZZ_SECONDS the fuzzing time of each fuzzer (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

stages=("$@")
[[ ${#stages[@]} -gt 0 ]] || stages=(plain asan tsan fuzz windows format)
jobs=${TOVRIK_JOBS:-$(nproc)}
fuzz_seconds=${TOVRIK_FUZZ_SECONDS:-60}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

# Temporary corpus folders and running fuzzers, removed and ended however
# the script ends.
temp_dirs=()
fuzzer_pids=()
cleanup() {
  local pid
  for pid in "${fuzzer_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ ${#temp_dirs[@]} -eq 0 ]] || rm -rf "${temp_dirs[@]}"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

suite() {  # suite <build folder> <cmake options...>
  local dir=$1
  shift
  echo "=== $dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j $((jobs * 2)) --timeout 300
}

# Runs every committed input of each fuzzer once; a crash or a timeout on
# any of them fails the stage.
replay_corpora() {  # replay_corpora <fuzzer binaries...>
  local bin name failed=0
  for bin in "$@"; do
    name=$(basename "$bin")
    local inputs=("fuzz/corpus/$name"/*)
    if [[ ! -f "${inputs[0]}" ]]; then
      echo "fuzzer $name: no committed corpus"
      continue
    fi
    if "$bin" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build-fuzz/$name-replay-" "${inputs[@]}" \
      >"build-fuzz/$name.replay.log" 2>&1; then
      echo "fuzzer $name: replayed ${#inputs[@]} corpus files"
    else
      echo "fuzzer $name FAILED on its corpus:"
      tail -n 60 "build-fuzz/$name.replay.log"
      failed=1
    fi
  done
  return $failed
}

# Fuzzes each fuzzer for fuzz_seconds, side by side, from a copy of its
# corpus, so that the committed corpus stays as it is.
fuzz_for_a_while() {  # fuzz_for_a_while <fuzzer binaries...>
  local bin name corpus names=()
  fuzzer_pids=()
  for bin in "$@"; do
    name=$(basename "$bin")
    corpus=$(mktemp -d)
    temp_dirs+=("$corpus")
    [[ -d "fuzz/corpus/$name" ]] && cp -r "fuzz/corpus/$name/." "$corpus/"
    echo "fuzzing $name for ${fuzz_seconds}s"
    "$bin" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="build-fuzz/$name-" "$corpus" \
      >"build-fuzz/$name.log" 2>&1 &
    fuzzer_pids+=($!)
    names+=("$name")
  done
  local i failed=0
  for i in "${!fuzzer_pids[@]}"; do
    if wait "${fuzzer_pids[$i]}"; then
      echo "fuzzer ${names[$i]}: no crash ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/${names[$i]}.log" || true))"
    else
      echo "fuzzer ${names[$i]} FAILED:"
      tail -n 60 "build-fuzz/${names[$i]}.log"
      failed=1
    fi
  done
  fuzzer_pids=()
  return $failed
}

fuzz() {
  echo "=== build-fuzz"
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja \
    -DTOVRIK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build build-fuzz -j "$jobs"
  local bins=() bin
  for bin in build-fuzz/*_fuzzer; do
    [[ -x "$bin" ]] && bins+=("$bin")
  done
  if [[ ${#bins[@]} -eq 0 ]]; then
    echo "no fuzzers were built" >&2
    return 1
  fi
  replay_corpora "${bins[@]}"
  fuzz_for_a_while "${bins[@]}"
}

# The tracked C++ sources against the repository's .clang-format.
format() {
  echo "=== clang-format"
  command -v clang-format-14 >/dev/null || {
    echo "clang-format-14 is not installed" >&2
    return 1
  }
  local files=()
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
  if [[ ${#files[@]} -eq 0 ]]; then
    echo "no tracked sources found (not a git checkout?)" >&2
    return 1
  fi
  local report status=0
  report=$(clang-format-14 --style=file --dry-run --Werror "${files[@]}" 2>&1) ||
    status=$?
  if [[ $status -eq 0 ]]; then
    echo "${#files[@]} files formatted"
    return 0
  fi
  local unformatted=()
  mapfile -t unformatted < <(sed -n \
    's/^\([^:]*\):[0-9]*:[0-9]*: error: .*clang-format-violations.*/\1/p' \
    <<<"$report" | sort -u)
  if [[ ${#unformatted[@]} -eq 0 ]]; then
    echo "$report" | tail -n 20  # clang-format failed for another reason
  else
    echo "${#unformatted[@]} of ${#files[@]} files are not formatted" \
      "(clang-format-14 -i <file>):"
    printf '  %s\n' "${unformatted[@]}"
  fi
  return 1
}

# The Windows build under Wine: a fresh prefix for the run, made before the
# first test, and one wineserver kept up meanwhile, so that ctest does not
# wait for a server that each test would start and end; then the end-to-end
# smoke test of tovrik.exe, in a prefix of its own.
windows() {
  echo "=== build-windows"
  TOVRIK_JOBS=$jobs bash scripts/build-windows.sh tovrik tovrik_windows_tests \
    tovrik_test_sleeper
  local prefix status=0
  prefix=$(mktemp -d)
  export WINEPREFIX=$prefix WINEDEBUG=-all
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
  wineserver -p >/dev/null 2>&1 </dev/null || true  # may be up already
  ctest --test-dir build-windows --output-on-failure -j "$jobs" --timeout 300 ||
    status=$?
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
  unset WINEPREFIX WINEDEBUG
  [[ $status -eq 0 ]] || return $status
  bash scripts/windows-smoke.sh build-windows
}

for stage in "${stages[@]}"; do
  started=$SECONDS
  case "$stage" in
    plain) suite build ;;
    asan) suite build-asan -DTOVRIK_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug ;;
    tsan) suite build-tsan -DTOVRIK_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
    fuzz) fuzz ;;
    windows) windows ;;
    format) format ;;
    *) echo "unknown stage: $stage" >&2; exit 2 ;;
  esac
  echo "=== stage $stage passed in $((SECONDS - started))s"
done
echo "all stages passed: ${stages[*]}"
