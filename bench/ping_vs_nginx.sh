#!/usr/bin/env bash
# Throughput of GET /api/ping on our control server against nginx answering
# the same 7-byte text from one worker process, both on loopback, measured
# with `wrk -t4 -c64 -d10s` in alternating rounds of the same run. Prints the
# requests/sec of every round, the median of each side and the ratio
# ours/nginx (target: >= 0.8).
#   bash bench/ping_vs_nginx.sh [build folder]     (default: build)
# Environment: TOVRIK_BENCH_ROUNDS (3), TOVRIK_BENCH_SECONDS (10),
# TOVRIK_BENCH_THREADS (4), TOVRIK_BENCH_CONNECTIONS (64).
# Needs wrk, nginx and curl: bash scripts/setup.sh --bench
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${TOVRIK_BENCH_ROUNDS:-3}
seconds=${TOVRIK_BENCH_SECONDS:-10}
threads=${TOVRIK_BENCH_THREADS:-4}
connections=${TOVRIK_BENCH_CONNECTIONS:-64}

source bench/common.sh
bench_require wrk nginx curl python3
bench_build "$build" tovrik

work=$(mktemp -d)
ours_pid="" nginx_pid=""
cleanup() {
  for pid in $ours_pid $nginx_pid; do
    kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() {  # url: waits up to 10 s for a 200
  for _ in $(seq 100); do curl -sf -o /dev/null "$1" && return 0; sleep 0.1; done
  echo "no answer from $1" >&2
  exit 1
}

# Our server, from a copy of the binary so that no env file beside the build
# output can take the place of ours.
ours_port=$(free_port)
mkdir -p "$work/ours"
cp "$build/tovrik" "$work/ours/tovrik"
cat >"$work/ours/tovrik.env" <<ENV
API_HOST=127.0.0.1
API_PORT=$ours_port
AUTO_START_ENABLED=false
GUARDIAN_ENABLED=false
LOG_LEVEL=Warning
LOG_DIRECTORY=$work/ours/logs
ENV
(cd "$work/ours" && exec ./tovrik >"$work/ours/console.log" 2>&1) &
ours_pid=$!

nginx_port=$(free_port)
mkdir -p "$work/nginx"
write_nginx_conf "$work/nginx" 1024 "  server {
    listen 127.0.0.1:$nginx_port;
    location = /api/ping { default_type text/plain; return 200 \"i am ok\"; }
  }"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!

ours_url="http://127.0.0.1:$ours_port/api/ping"
nginx_url="http://127.0.0.1:$nginx_port/api/ping"
wait_for "$ours_url"
wait_for "$nginx_url"
for url in "$ours_url" "$nginx_url"; do
  body=$(curl -sf "$url")
  [[ "$body" == "i am ok" ]] || { echo "$url answered '$body'" >&2; exit 1; }
done

# Requests/sec of one wrk run; fails on socket errors or non-2xx replies.
measure() {  # url duration
  local out
  out=$(wrk -t"$threads" -c"$connections" -d"$2" "$1")
  if grep -q 'Socket errors\|Non-2xx' <<<"$out"; then
    echo "wrk saw errors against $1:" >&2
    echo "$out" >&2
    exit 1
  fi
  awk '/^Requests\/sec:/ {print $2}' <<<"$out"
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

measure "$ours_url" 2s >/dev/null   # warm-up
measure "$nginx_url" 2s >/dev/null
ours=() theirs=()
for i in $(seq "$rounds"); do
  ours+=("$(measure "$ours_url" "${seconds}s")")
  theirs+=("$(measure "$nginx_url" "${seconds}s")")
  printf 'round %d: ours %s req/s, nginx %s req/s\n' "$i" "${ours[-1]}" "${theirs[-1]}"
done
ours_median=$(printf '%s\n' "${ours[@]}" | median)
nginx_median=$(printf '%s\n' "${theirs[@]}" | median)
threads_now=$(awk '/^Threads:/ {print $2}' "/proc/$ours_pid/status" 2>/dev/null || echo "?")
printf 'wrk -t%d -c%d -d%ds, %d rounds, medians: ours %.0f req/s, nginx (1 worker) %.0f req/s\n' \
  "$threads" "$connections" "$seconds" "$rounds" "$ours_median" "$nginx_median"
printf 'ratio ours/nginx %.3f (target >= 0.8); our server ran %s threads\n' \
  "$(awk "BEGIN { print $ours_median / $nginx_median }")" "$threads_now"
