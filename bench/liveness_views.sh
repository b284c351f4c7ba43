#!/usr/bin/env bash
# The views that check liveness, with 1, 10 and 100 profiles whose programs
# run: `tovrik status`, and GET /api/guardian/status and GET
# /api/metrics/processes of a running server (mean time of one request from
# one wrk connection), each against a bare `bash -c 'pgrep -f -- PATTERN'`
# timed in the same run, with the machine's process count beside every
# figure. With 10 profiles also the throughput of /api/guardian/status under
# `wrk -t4 -c32`, against supervisord's full process listing
# (supervisor.getAllProcessInfo) and `supervisorctl status` for ten programs
# when supervisord is installed.
# Targets: with 10 profiles status <= 0.5 x the bare check and the HTTP views
# <= 0.25 x; with 100 profiles at most 2 x the 10-profile figure; the wrk
# throughput above supervisord's listing.
#   bash bench/liveness_views.sh [build folder]     (default: build)
# Environment: TOVRIK_BENCH_RUNS (20), TOVRIK_BENCH_SECONDS (5).
# Needs wrk, curl and procps (pgrep); supervisord optionally:
# bash scripts/setup.sh --bench
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${TOVRIK_BENCH_RUNS:-20}
seconds=${TOVRIK_BENCH_SECONDS:-5}

source bench/common.sh
source bench/liveness_common.sh
bench_require wrk curl pgrep python3
bench_build "$build" tovrik

liveness_setup

row() {  # name, ms, bare ms
  printf '  %-28s %8.2f ms   bare pgrep %7.2f ms   ratio %.3f   (%s processes)\n' \
    "$1" "$2" "$3" "$(awk -v a="$2" -v b="$3" 'BEGIN { print a / b }')" \
    "$(process_count)"
}

declare -A status_ms guardian_ms metrics_ms
for n in 1 10 100; do
  port=$(free_port)
  start_fleet "$work/fleet$n" "$n" "$tag" "$port" "$build"
  pattern=$(fleet_pattern "$tag" 1)
  export P=$pattern
  bare=$(mean_ms "$runs" bash -c 'pgrep -f -- "$P"')
  status_ms[$n]=$(cd "$work/fleet$n" && mean_ms "$runs" ./tovrik status)
  base="http://127.0.0.1:$port"
  rps=$(wrk_rps -t1 -c1 -d"${seconds}s" "$base/api/guardian/status")
  guardian_ms[$n]=$(awk -v r="$rps" 'BEGIN { printf "%.3f", 1000 / r }')
  rps=$(wrk_rps -t1 -c1 -d"${seconds}s" "$base/api/metrics/processes")
  metrics_ms[$n]=$(awk -v r="$rps" 'BEGIN { printf "%.3f", 1000 / r }')
  bare_after=$(mean_ms "$runs" bash -c 'pgrep -f -- "$P"')
  bare=$(awk -v a="$bare" -v b="$bare_after" 'BEGIN { printf "%.3f", (a + b) / 2 }')
  echo "$n profiles:"
  row "tovrik status" "${status_ms[$n]}" "$bare"
  row "GET /api/guardian/status" "${guardian_ms[$n]}" "$bare"
  row "GET /api/metrics/processes" "${metrics_ms[$n]}" "$bare"
  if [[ $n == 10 ]]; then
    ours_rps=$(wrk_rps -t4 -c32 -d"${seconds}s" "$base/api/guardian/status")
    echo "  wrk -t4 -c32 /api/guardian/status: $ours_rps requests/s ($(process_count) processes)"
    if command -v supervisord >/dev/null; then
      sv_port=$(free_port)
      write_supervisord_conf "$work/sv" 10 "9$tag" "$sv_port"
      supervisord -c "$work/sv/supervisord.conf" >/dev/null 2>&1 &
      sv_pid=$!
      for _ in $(seq 100); do
        supervisorctl -c "$work/sv/supervisord.conf" status 2>/dev/null |
          grep -c RUNNING | grep -qx 10 && break
        sleep 0.1
      done
      cat >"$work/rpc.lua" <<'LUA'
wrk.method = "POST"
wrk.headers["Content-Type"] = "text/xml"
wrk.body = '<?xml version="1.0"?><methodCall><methodName>supervisor.getAllProcessInfo</methodName><params></params></methodCall>'
LUA
      sv_rps=$(wrk_rps -t4 -c32 -d"${seconds}s" -s "$work/rpc.lua" "http://127.0.0.1:$sv_port/RPC2")
      echo "  wrk -t4 -c32 supervisord getAllProcessInfo: $sv_rps requests/s; ours/supervisord $(awk -v a="$ours_rps" -v b="$sv_rps" 'BEGIN { printf "%.2f", a / b }')"
      sv_status=$(mean_ms "$runs" supervisorctl -c "$work/sv/supervisord.conf" status)
      echo "  supervisorctl status (10 programs): $sv_status ms; tovrik status / supervisorctl status $(awk -v a="${status_ms[10]}" -v b="$sv_status" 'BEGIN { printf "%.3f", a / b }')"
      kill -TERM "$sv_pid" 2>/dev/null && wait "$sv_pid" 2>/dev/null
      sv_pid=""
    else
      echo "  supervisord not installed: no reference for the throughput"
    fi
  fi
  stop_fleet "$tag"
done
echo "100 / 10 profiles: status $(awk -v a="${status_ms[100]}" -v b="${status_ms[10]}" 'BEGIN { printf "%.2f", a / b }'), guardian status $(awk -v a="${guardian_ms[100]}" -v b="${guardian_ms[10]}" 'BEGIN { printf "%.2f", a / b }'), metrics $(awk -v a="${metrics_ms[100]}" -v b="${metrics_ms[10]}" 'BEGIN { printf "%.2f", a / b }') (target <= 2)"
