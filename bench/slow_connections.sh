#!/usr/bin/env bash
# Whether a fresh client is still served while the control server's
# connections are taken by clients that never finish a request: 100 pings,
# each on a new connection and allowed 1 s, first with no load (the
# reference), then while 1000 idle connections are held open, then while 600
# slowloris connections send one header byte every 5 s. Prints, per run, the
# pings answered, their median and maximum latency, and the ratios of the
# loaded medians to the reference median. Loopback only.
#   bash bench/slow_connections.sh [build folder]     (default: build)
# Environment: TOVRIK_BENCH_IDLE (1000), TOVRIK_BENCH_SLOW (600),
# TOVRIK_BENCH_PINGS (100), TOVRIK_BENCH_INTERVAL (5 seconds between a slow
# client's bytes).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
idle=${TOVRIK_BENCH_IDLE:-1000}
slow=${TOVRIK_BENCH_SLOW:-600}
pings=${TOVRIK_BENCH_PINGS:-100}
interval=${TOVRIK_BENCH_INTERVAL:-5}

source bench/common.sh
bench_require curl python3
bench_build "$build" tovrik

# The held connections and the pings need more descriptors than a default
# soft limit of 1024 gives; the server inherits the raised limit too.
hard=$(ulimit -Hn)
if [[ "$hard" == unlimited || "$hard" -gt 8192 ]]; then hard=8192; fi
if [[ $(ulimit -Sn) != unlimited && $(ulimit -Sn) -lt $hard ]]; then ulimit -Sn "$hard"; fi

work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port=$(free_port)
cp "$build/tovrik" "$work/tovrik"
cat >"$work/tovrik.env" <<ENV
API_HOST=127.0.0.1
API_PORT=$port
AUTO_START_ENABLED=false
GUARDIAN_ENABLED=false
LOG_LEVEL=Warning
LOG_DIRECTORY=$work/logs
ENV
(cd "$work" && exec ./tovrik >"$work/console.log" 2>&1) &
server_pid=$!
for _ in $(seq 100); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/api/ping" && break
  sleep 0.1
done
curl -sf -o /dev/null "http://127.0.0.1:$port/api/ping" || { echo "server did not answer" >&2; exit 1; }

client() { python3 bench/slow_connections.py "$port" "$@" --pings "$pings" --interval "$interval"; }
median_of() { sed -n 's/.*median_ms=\([0-9.na]*\).*/\1/p' <<<"$1"; }

reference=$(client none 0)
echo "reference (no load):      $reference"
loaded_idle=$(client idle "$idle")
echo "$idle idle connections: $loaded_idle"
loaded_slow=$(client slowloris "$slow" --settle "$interval")
echo "$slow slowloris:         $loaded_slow"
kill -0 "$server_pid" 2>/dev/null || { echo "server ended during the run" >&2; exit 1; }

ref=$(median_of "$reference")
for run in idle slow; do
  line=loaded_$run
  awk -v name="$run" -v m="$(median_of "${!line}")" -v r="$ref" \
    'BEGIN { if (m == "nan" || r + 0 == 0) printf "median ratio %s/reference: n/a\n", name;
             else printf "median ratio %s/reference: %.2f\n", name, m / r }'
done
