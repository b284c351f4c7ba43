#!/usr/bin/env bash
# Resident memory of the control server at rest: it starts with 10 profiles
# (each a shell that sleeps a second at a time, with a kill pattern of its
# own), auto-start and the guardian on at its default interval, and is left
# alone for 10 s once it listens. Prints VmRSS and VmHWM of the server
# process (target: VmRSS <= 10 MB), its thread count, its resident memory
# by mapped file and the share of the libraries that only libcurl brings
# in, then stops the server with SIGTERM and ends the demo programs.
#   bash bench/idle_memory.sh [build folder]     (default: build)
# Environment: TOVRIK_BENCH_PROFILES (10), TOVRIK_BENCH_IDLE_SECONDS (10).
# Needs curl: bash scripts/setup.sh --bench
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
profiles=${TOVRIK_BENCH_PROFILES:-10}
idle_seconds=${TOVRIK_BENCH_IDLE_SECONDS:-10}

source bench/common.sh
bench_require curl python3 pgrep pkill
bench_build "$build" tovrik

work=$(mktemp -d)
marker="tovrik-idlebench-$$-p"  # unique to this run; p01, p02, ... follow
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then
    kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  fi
  pkill -f "$marker" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port=$(free_port)
# A copy of the binary, so that no env file beside the build output can take
# the place of ours.
cp "$build/tovrik" "$work/tovrik"
{
  echo "API_HOST=127.0.0.1"
  echo "API_PORT=$port"
  echo "AUTO_START_ENABLED=true"
  echo "GUARDIAN_ENABLED=true"
  echo "LOG_LEVEL=Warning"
  echo "LOG_DIRECTORY=$work/logs"
  echo "SERVICES_DOWNLOAD_PATH=$work/services"
  for n in $(seq -f '%02g' "$profiles"); do
    echo "PROCESS_${n#0}_NAME=bench$n"
    echo "PROCESS_${n#0}_PATH=/bin/sh"
    echo "PROCESS_${n#0}_ARGS=-c \"while true; do sleep 1; done # $marker$n\""
    echo "PROCESS_${n#0}_KILL_PATTERN=$marker$n"
  done
} >"$work/tovrik.env"

(cd "$work" && exec ./tovrik >"$work/console.log" 2>&1) &
server_pid=$!
url="http://127.0.0.1:$port/api/ping"
# Auto-start pauses twice for 3 s before the server listens.
for _ in $(seq 300); do
  curl -sf -o /dev/null "$url" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/console.log" >&2; exit 1; }
  sleep 0.1
done
curl -sf -o /dev/null "$url" || { echo "the server does not answer on $url" >&2; exit 1; }
sleep "$idle_seconds"

# Profiles with a program running (a shell forking its `sleep` shows twice
# for a moment, so markers are counted, not processes).
matches=$(pgrep -af "$marker" || true)
running=$(grep -o "$marker[0-9][0-9]" <<<"$matches" | sort -u | wc -l)
status=/proc/$server_pid/status
field() { awk -v key="$1:" '$1 == key {print $2}' "$2"; }
mb() { awk "BEGIN { printf \"%.1f\", $1 / 1024 }"; }
rss=$(field VmRSS "$status")
hwm=$(field VmHWM "$status")
printf 'profiles: %d configured, %d of them with their program running\n' "$profiles" "$running"
printf 'server after %d s idle: VmRSS %d KB (%s MB), VmHWM %d KB (%s MB), %d threads\n' \
  "$idle_seconds" "$rss" "$(mb "$rss")" "$hwm" "$(mb "$hwm")" "$(field Threads "$status")"
printf 'of the RSS: anonymous %d KB, file-backed %d KB; PSS %d KB\n' \
  "$(field RssAnon "$status")" "$(field RssFile "$status")" \
  "$(field Pss "/proc/$server_pid/smaps_rollup")"
printf 'target: VmRSS <= 10 MB (10240 KB): %s\n' "$([[ $rss -le 10240 ]] && echo met || echo missed)"
if command -v pmap >/dev/null && command -v readelf >/dev/null && command -v ldd >/dev/null; then
  pmap -x "$server_pid" | awk '$1 ~ /^[0-9a-f]+$/ {
      f = $6; for (i = 7; i <= NF; i++) f = f " " $i; kb[f] += $3 }
    END { for (f in kb) print kb[f], f }' | sort -rn >"$work/by_file"
  echo "resident KB by mapped file, largest first:"
  head -12 "$work/by_file" | sed 's/^/  /'
  # Libraries loaded only because libcurl needs them (with libcurl itself),
  # by the file names that pmap shows.
  libs_of() {  # binary: the files of its libraries, direct or not
    ldd "$1" | awk '$2 == "=>" && $3 ~ /^\// {print $3}' | xargs -r readlink -f |
      xargs -r -n1 basename
  }
  others=$(ldd "$work/tovrik" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}' |
    while read -r name path; do
      [[ $name == libcurl* ]] && continue
      [[ $(readelf -d "$work/tovrik") == *"[$name]"* ]] || continue
      basename "$(readlink -f "$path")"
      libs_of "$path"
    done | sort -u)
  curl_only=$(libs_of "$work/tovrik" | sort -u | comm -23 - <(echo "$others"))
  curl_kb=$(awk 'NR == FNR {only[$1] = 1; next} ($2 in only) {s += $1} END {print s + 0}' \
    <(echo "$curl_only") "$work/by_file")
  printf 'of that, libcurl and the %d libraries only it needs: %d KB (%s MB)\n' \
    "$(($(wc -l <<<"$curl_only") - 1))" "$curl_kb" "$(mb "$curl_kb")"
fi
[[ "$running" -eq "$profiles" ]] || { echo "not every profile's program runs" >&2; exit 1; }
