#!/usr/bin/env bash
# The guardian at its default interval with 10 and 100 profiles whose
# programs run: the processor time of the server and its reaped children
# (from /proc/PID/stat) over 60 s in which nothing happens, as % of one core,
# beside supervisord watching as many programs over the same 60 s when it is
# installed; then the time from a SIGKILL of a program until the guardian has
# started it again (restart_probe_bench; each sample on another profile,
# since the cooldown holds a profile back for five minutes), median of the
# samples against the target interval/2 + 50 ms, beside supervisord's own
# restart of its programs. The machine's process count is printed with
# every figure.
# The guardian notices a death at its next cycle, so the latency of a kill
# at a random moment is spread evenly over one period (the interval plus a
# cycle): ten random kill times would leave the median some 300 ms to
# chance. The kills are therefore spread evenly over one interval, timed
# from the previous restart: the first cycle after it begins 3 s later (its
# cycle ends one second after the restart, then the interval passes), and
# the kills fall at the middle of each of as many equal parts of the
# interval after that as there are samples (in random order), so that none
# falls at a cycle's start, where a few milliseconds decide between no wait
# and a whole interval. A first restart (of the last profile, not counted)
# sets that phase.
# Targets: CPU <= 0.5 % (10 profiles) and <= 2 % (100 profiles) of one core;
# restart median <= 1050 ms.
#   bash bench/guardian_cpu.sh [build folder]     (default: build)
# Environment: TOVRIK_BENCH_CPU_SECONDS (60), TOVRIK_BENCH_RESTARTS (10).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cpu_seconds=${TOVRIK_BENCH_CPU_SECONDS:-60}
restarts=${TOVRIK_BENCH_RESTARTS:-10}

source bench/common.sh
source bench/liveness_common.sh
bench_require curl python3
bench_build "$build" tovrik
cmake --build "$build" --target restart_probe_bench >/dev/null
probe="$build/bench/restart_probe_bench"
interval_s=2  # GUARDIAN_MONITOR_INTERVAL_MS's default, in seconds

liveness_setup

# utime + stime + cutime + cstime of <pid>, in clock ticks.
ticks() {
  awk '{ sub(/^.*\) /, ""); print $12 + $13 + $14 + $15 }' "/proc/$1/stat"
}
percent() {  # ticks, seconds
  awk -v t="$1" -v s="$2" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.3f", t / hz / s * 100 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for n in 10 100; do
  start_fleet "$work/fleet$n" "$n" "$tag" "$(free_port)" "$build"
  if command -v supervisord >/dev/null; then
    write_supervisord_conf "$work/sv$n" "$n" "9$tag" "$(free_port)"
    supervisord -c "$work/sv$n/supervisord.conf" >/dev/null 2>&1 &
    sv_pid=$!
  fi
  sleep 3  # the start-up settles
  ours0=$(ticks "$fleet_pid")
  [[ -n "$sv_pid" ]] && sv0=$(ticks "$sv_pid")
  sleep "$cpu_seconds"
  ours=$(($(ticks "$fleet_pid") - ours0))
  echo "$n profiles, ${cpu_seconds} s idle ($(process_count) processes):"
  echo "  guardian CPU: $(percent "$ours" "$cpu_seconds") % of one core"
  if [[ -n "$sv_pid" ]]; then
    sv=$(($(ticks "$sv_pid") - sv0))
    echo "  supervisord CPU, $n programs, same ${cpu_seconds} s: $(percent "$sv" "$cpu_seconds") % of one core"
  fi

  # Kill offsets from the previous restart: past its cycle's one-second
  # pause and the interval (3 s), at the middles of equal parts of one
  # interval.
  count=$((restarts < n - 1 ? restarts : n - 1))
  mapfile -t offsets < <(awk -v k="$count" -v span="$interval_s" \
    'BEGIN { for (j = 0; j < k; j++) printf "%.3f\n", 3 + span * (j + 0.5) / k }' | shuf)
  "$probe" "$(fleet_pattern "$tag" "$n")" >/dev/null  # sets the phase
  samples=()
  for ((i = 1; i <= count; i++)); do
    sleep "${offsets[i - 1]}"
    samples+=("$("$probe" "$(fleet_pattern "$tag" "$i")")")
  done
  echo "  restart after SIGKILL: median $(printf '%s\n' "${samples[@]}" | median) ms of ${#samples[@]} (${samples[*]}) ($(process_count) processes; target $((interval_s * 500 + 50)))"
  if [[ -n "$sv_pid" ]]; then
    samples=()
    for ((i = 1; i <= restarts && i <= n; i++)); do
      sleep 0.5
      samples+=("$("$probe" "$(fleet_pattern "9$tag" "$i")")")
    done
    echo "  supervisord restart after SIGKILL: median $(printf '%s\n' "${samples[@]}" | median) ms (${samples[*]})"
    kill -TERM "$sv_pid" 2>/dev/null && wait "$sv_pid" 2>/dev/null
    sv_pid=""
  fi
  stop_fleet "$tag"
done
