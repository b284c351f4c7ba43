# Helpers of the liveness benchmarks; sourced after bench/common.sh, never
# run. A "fleet" is a server of ours with N profiles, each a /bin/sleep with
# an argument of its own (started by the server's auto-start), or a
# supervisord with the same kind of programs.

# Sets work (a new folder), tag (this run's) and sv_pid (no supervisord
# yet), and ends every fleet of the run and removes the folder on exit.
liveness_setup() {
  work=$(mktemp -d)
  tag=$$
  sv_pid=""
  trap liveness_cleanup EXIT
  trap 'exit 130' INT TERM
}
liveness_cleanup() {
  stop_fleet "$tag"
  [[ -n "$sv_pid" ]] && kill -TERM "$sv_pid" 2>/dev/null && wait "$sv_pid" 2>/dev/null
  pkill -KILL -f "^/bin/sleep 1000000\\.9$tag" 2>/dev/null || true
  rm -rf "$work"
}

# The number of processes on the machine now.
process_count() {
  local n=0 d
  for d in /proc/[0-9]*; do n=$((n + 1)); done
  echo "$n"
}

# The sleep argument and the kill pattern of program <i> of fleet <tag>.
fleet_arg() { echo "1000000.$1$(printf '%04d' "$2")"; }
fleet_pattern() { echo "^/bin/sleep $(fleet_arg "$1" "$2")\$"; }

# Starts our server in <folder> with <n> profiles of tag <tag> on <port>
# and waits until every program runs. Sets fleet_pid.
start_fleet() {
  local dir=$1 n=$2 tag=$3 port=$4 build=$5 i
  mkdir -p "$dir"
  cp "$build/tovrik" "$dir/tovrik"
  {
    echo "API_HOST=127.0.0.1"
    echo "API_PORT=$port"
    echo "LOG_LEVEL=Warning"
    echo "LOG_DIRECTORY=$dir/logs"
    for ((i = 1; i <= n; i++)); do
      echo "PROCESS_${i}_NAME=bench$i"
      echo "PROCESS_${i}_PATH=/bin/sleep"
      echo "PROCESS_${i}_ARGS=$(fleet_arg "$tag" "$i")"
      echo "PROCESS_${i}_KILL_PATTERN=$(fleet_pattern "$tag" "$i")"
    done
  } >"$dir/tovrik.env"
  (cd "$dir" && exec ./tovrik >"$dir/console.log" 2>&1) &
  fleet_pid=$!
  local url="http://127.0.0.1:$port/api/guardian/status"
  for _ in $(seq 300); do
    local body
    body=$(curl -sf "$url" || true)
    if [[ -n "$body" && "$body" != *'"isRunning":false'* ]]; then return 0; fi
    sleep 0.1
  done
  echo "fleet of $n did not come up" >&2
  exit 1
}

# Ends the server and every program of tag <tag>.
stop_fleet() {
  local tag=$1
  if [[ -n "${fleet_pid:-}" ]]; then
    kill -TERM "$fleet_pid" 2>/dev/null && wait "$fleet_pid" 2>/dev/null
    fleet_pid=""
  fi
  pkill -KILL -f "^/bin/sleep 1000000\\.$tag" 2>/dev/null || true
}

# Writes <folder>/supervisord.conf for <n> programs of tag <tag>, with its
# XML-RPC interface on <port>.
write_supervisord_conf() {
  local dir=$1 n=$2 tag=$3 port=$4 i
  mkdir -p "$dir"
  {
    echo "[supervisord]"
    echo "nodaemon=true"
    echo "logfile=$dir/supervisord.log"
    echo "pidfile=$dir/supervisord.pid"
    echo "childlogdir=$dir"
    echo "[inet_http_server]"
    echo "port=127.0.0.1:$port"
    echo "[rpcinterface:supervisor]"
    echo "supervisor.rpcinterface_factory = supervisor.rpcinterface:make_main_rpcinterface"
    echo "[supervisorctl]"
    echo "serverurl=http://127.0.0.1:$port"
    for ((i = 1; i <= n; i++)); do
      echo "[program:p$i]"
      echo "command=/bin/sleep $(fleet_arg "$tag" "$i")"
      echo "autorestart=true"
      echo "startsecs=0"
    done
  } >"$dir/supervisord.conf"
}

# Mean milliseconds of one run of the command line "$@", over <runs> runs.
mean_ms() {
  local runs=$1 start end i
  shift
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || true; done
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v r="$runs" 'BEGIN { printf "%.2f", ns / r / 1e6 }'
}

# Requests per second that `wrk` reports for "$@".
wrk_rps() {
  wrk "$@" | awk '/Requests\/sec/ { print $2 }'
}
