#!/usr/bin/env bash
# End-to-end smoke test of the Windows executable under Wine, in a Wine
# prefix and a temporary folder of its own, both removed however it ends:
# the server started from an env file and asked with Linux's curl; a
# Windows test program started, counted and stopped through the API and the
# command line, and checked in the Windows process list; install and remove
# through the command line and the API writing CRLF files; a ZIP package
# served by a local HTTP server, downloaded with WinHTTP, unpacked into its
# version folder, started and updated; last, the server stopped by SIGINT.
#   scripts/windows-smoke.sh [BUILD_FOLDER]   default build-windows; it must
#                                             hold tovrik.exe and
#                                             tovrik_test_sleeper.exe
# Prints one line per check. A failed check is reported and the others go
# on; the script exits 1 at the end when any failed, or at once when one
# that the rest need failed. Needs curl and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-windows}")
wine=/usr/lib/wine/wine64

for f in tovrik.exe tovrik_test_sleeper.exe; do
  [[ -f $build/$f ]] || { echo "windows-smoke: $build/$f is missing" >&2; exit 1; }
done
for tool in curl python3 iconv "$wine" wineserver; do
  command -v "$tool" >/dev/null || { echo "windows-smoke: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d -t tovrik-smoke.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
app=$work/app            # tovrik.exe and its env file tovrik.env
env_file=$app/tovrik.env
# Folders named beyond ASCII, so that paths must pass as UTF-8 throughout.
bin=$work/bin-ü
services=$work/services-ü
server_pid=""
http_pid=""

# Ends what this run started: the server, the package server, then this
# prefix's wineserver with every Windows program still running in it.
cleanup() {
  local pid
  for pid in $server_pid $http_pid; do
    { kill -KILL "$pid" && wait "$pid"; } 2>/dev/null || true
  done
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=()
pass() { echo "  ok: $*"; }
fail() {
  echo "  FAILED: $*"
  failures+=("${1%%$'\n'*}")
}
fatal() {
  echo "  FAILED: $* (the remaining checks need it)"
  exit 1
}
expect_eq() {  # expect_eq <what> <wanted> <got>
  if [[ $2 == "$3" ]]; then
    pass "$1"
  else
    fail "$1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/      /' || true
  fi
}
# expect_match <what> <extended regex> <text>; BASH_REMATCH holds the groups.
expect_match() {
  if [[ $3 =~ $2 ]]; then
    pass "$1"
  else
    fail "$1"
    printf '      wanted /%s/\n      got    %s\n' "$2" "$3"
  fi
}
# wait_until <seconds> <command...>: whether the command succeeds in time.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# The path of a Linux file as Windows programs under Wine name it.
win_path() { printf 'Z:%s' "$1"; }

# tovrik <args...>: runs tovrik.exe in the app folder, standard input empty.
# Sets rc, out (everything it wrote, with the CR of its text-mode line ends
# dropped) and lines (out without the log entries).
tovrik() {
  rc=0
  (cd "$app" && exec "$wine" tovrik.exe "$@") </dev/null >"$work/out" 2>&1 ||
    rc=$?
  out=$(tr -d '\r' <"$work/out")
  lines=$(without_log_entries <<<"$out")
}
without_log_entries() {
  awk '
    /^([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9:.]+ )?(trce|dbug|info|warn|fail|crit): [^[]*\[[0-9]+\]$/ {
      entry = 1
      next
    }
    entry && /^      / { next }
    { entry = 0; print }'
}

# api <method> <target> [JSON body]: asks the server. Sets status (000 when
# nothing answered), content_type and body.
api() {
  local args=(-sS -o "$work/body" -w '%{http_code} %{content_type}' -X "$1")
  [[ $# -lt 3 ]] || args+=(-H 'Content-Type: application/json' --data-binary "$3")
  local meta
  meta=$(curl "${args[@]}" "http://127.0.0.1:$port$2" 2>/dev/null) || true
  read -r status content_type <<<"${meta:-000}" || true
  body=$(cat "$work/body" 2>/dev/null || true)
  rm -f "$work/body"
}

# The prefix's running Windows processes, "<image name> <pid>" a line, the
# name in lower case, as wmic lists them (UTF-16 on its standard output).
win_processes() {
  "$wine" wmic process get name,processid </dev/null 2>/dev/null |
    iconv -f UTF-16 -t UTF-8 | tr -d '\r' |
    awk 'NR > 1 && NF == 2 { print tolower($1), $2 }'
}
win_count() { win_processes | awk -v n="$1" '$1 == n' | wc -l; }
win_runs() { win_processes | grep -qx "$1 $2"; }  # win_runs <image> <pid>
win_gone() { ! win_processes | grep -q "^$1 "; }  # win_gone <image>
# expect_running <image> <pid>: the process list shows it within 10 s.
expect_running() {
  if wait_until 10 win_runs "$1" "$2"; then
    pass "the Windows process list holds $1 with PID $2"
  else
    fail "the Windows process list lacks $1 with PID $2"
  fi
}
# expect_gone <image>: no process runs it within 10 s.
expect_gone() {
  if wait_until 10 win_gone "$1"; then
    pass "no $1 is left in the Windows process list"
  else
    fail "$1 still runs: $(win_processes | grep "^$1 " | tr '\n' ' ')"
  fi
}

# expect_crlf <what>: every line of the env file, the last one too, ends in
# CR LF, and no CR stands anywhere else.
expect_crlf() {
  local lf crlf cr
  lf=$(tr -cd '\n' <"$env_file" | wc -c)
  crlf=$(grep -c $'\r$' "$env_file" || true)
  cr=$(tr -cd '\r' <"$env_file" | wc -c)
  if [[ $lf -gt 0 && $lf -eq $crlf && $cr -eq $lf &&
        $(tail -c 2 "$env_file" | od -An -tx1 | tr -d ' ') == 0d0a ]]; then
    pass "$1: all $lf lines of the env file end in CR LF"
  else
    fail "$1: the env file has $lf line feeds, $crlf lines ending in CR LF, $cr CRs"
  fi
}
# expect_env_file <what> <lines...>: the env file holds exactly the lines,
# each ended by CR LF.
expect_env_file() {
  local what=$1
  shift
  if cmp -s <(printf '%s\r\n' "$@") "$env_file"; then
    pass "$what"
  else
    fail "$what; the file holds (cat -A):"
    cat -A "$env_file" | head -n 24 | sed 's/^/      /'
  fi
}

echo "=== Windows smoke test under Wine in $work"
started=$SECONDS
mkdir -p "$app" "$bin" "$work/www/packages" "$work/zip/app/bin"
cp "$build/tovrik.exe" "$app/"
# Copies of the test program stand for programs of their file names.
cp "$build/tovrik_test_sleeper.exe" "$bin/smoke_web.exe"
cp "$build/tovrik_test_sleeper.exe" "$work/zip/app/bin/smoke_pkg.exe"
(cd "$work/zip" && python3 - "$work/www/packages/pkg-1.0.zip" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name in ("app/", "app/bin/", "app/bin/smoke_pkg.exe"):
        z.write(name)
EOF
)
"$wine" wineboot -i >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1 </dev/null || true

echo "--- the executable"
tovrik version
expect_eq "tovrik.exe version exits 0" 0 "$rc"
expect_eq "tovrik.exe version names the platform" "Platform: Windows" \
  "$(sed -n 2p <<<"$lines")"

echo "--- the package server"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/www" \
  >"$work/http.log" 2>&1 </dev/null &
http_pid=$!
wait_until 10 grep -q '^Serving HTTP on 127.0.0.1 port [0-9]' "$work/http.log" ||
  fatal "python3 -m http.server did not start: $(cat "$work/http.log")"
http_port=$(sed -n 's/^Serving HTTP on 127.0.0.1 port \([0-9]*\).*/\1/p' "$work/http.log")
pass "python3 -m http.server serves the package on port $http_port"
package_url=http://127.0.0.1:$http_port/packages/pkg-1.0.zip

echo "--- the server"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
web_path=$(win_path "$bin/smoke_web.exe")
web_path_json=${web_path//ü/\\u00FC}  # the API's JSON escapes beyond ASCII
env_lines=(
  "API_HOST=127.0.0.1"
  "API_PORT=$port"
  "AUTO_START_ENABLED=false"
  "GUARDIAN_ENABLED=false"
  "SERVICES_DOWNLOAD_PATH=$(win_path "$services")"
  "PROCESS_1_NAME=Web"
  "PROCESS_1_PATH=$web_path"
  "PROCESS_1_KILL_PATTERN=SMOKE_w?b"
  "PROCESS_2_NAME=pkg"
  "PROCESS_2_ZIP_URL=$package_url"
  "PROCESS_2_EXEC_RELATIVE_PATH=app/bin/smoke_pkg.exe"
  "PROCESS_2_KILL_PATTERN=smoke_pkg"
)
printf '%s\n' "${env_lines[@]}" >"$env_file"  # LF: the editor rewrites it
: >"$work/server.log"
(cd "$app" && exec "$wine" tovrik.exe) </dev/null >"$work/server.log" 2>&1 &
server_pid=$!
server_up() {
  tr -d '\r' <"$work/server.log" |
    grep -qx "      Now listening on: http://127.0.0.1:$port" && return 0
  kill -0 "$server_pid" 2>/dev/null || fatal "the server ended: $(tr -d '\r' <"$work/server.log")"
  return 1
}
wait_until 60 server_up || fatal "the server did not listen on $port in 60 s"
pass "tovrik.exe without arguments listens on the env file's port $port"

api GET /api/ping
expect_eq "GET /api/ping" "200 text/plain; charset=utf-8 i am ok" \
  "$status $content_type $body"
api GET /api/profiles
expect_eq "GET /api/profiles lists the env file's profiles" \
  '{"profiles":[{"profileName":"web","name":"Web","path":"'"$web_path_json"'","hasArguments":false,"hasWorkingDirectory":false},{"profileName":"pkg","name":"pkg","path":"","hasArguments":false,"hasWorkingDirectory":false}]}' \
  "$body"

echo "--- a program through the API"
pids=()
for i in 1 2; do
  api GET /api/start/WEB
  expect_match "GET /api/start/WEB ($i) starts smoke_web" \
    '^\{"success":true,"profileName":"Web","processId":([0-9]+),"processName":"smoke_web","message":"Process \\u0027Web\\u0027 started successfully","error":null\}$' \
    "$body"
  pids+=("${BASH_REMATCH[1]:-0}")
done
expect_eq "the start's status and content type" \
  "200 application/json; charset=utf-8" "$status $content_type"
for pid in "${pids[@]}"; do
  expect_running smoke_web.exe "$pid"
done
api GET /api/guardian/status
expect_eq "GET /api/guardian/status sees Web running" \
  '{"processes":[{"profileName":"Web","killPattern":"SMOKE_w?b","isRunning":true,"message":"Process is running"},{"profileName":"pkg","killPattern":"smoke_pkg","isRunning":false,"message":"Process is not running"}]}' \
  "$body"
api GET /api/stop/web
expect_eq "GET /api/stop/web kills both" \
  '200 {"success":true,"profileName":"Web","processesKilled":2,"message":"Killed 2 process(es) for profile \u0027Web\u0027","error":null}' \
  "$status $body"
expect_gone smoke_web.exe
api GET /api/stop/web
expect_eq "GET /api/stop/web again finds none" \
  '200 {"success":false,"profileName":"Web","processesKilled":0,"message":"","error":"No processes found matching pattern \u0027SMOKE_w?b\u0027"}' \
  "$status $body"
api GET /api/guardian/status
expect_match "GET /api/guardian/status sees Web stopped" \
  '^\{"processes":\[\{"profileName":"Web","killPattern":"SMOKE_w\?b","isRunning":false,' \
  "$body"

echo "--- a program through the command line"
tovrik start web
expect_match "tovrik.exe start web" \
  $'^Starting process \'Web\'\\.\\.\\.\n✅ Started process \'Web\' with PID ([0-9]+)$' \
  "$lines"
cli_pid=${BASH_REMATCH[1]:-0}
expect_eq "tovrik.exe start web exits 0" 0 "$rc"
expect_running smoke_web.exe "$cli_pid"
expect_eq "one smoke_web.exe runs" 1 "$(win_count smoke_web.exe)"
status_header=$'Process Status (2 profiles):\n================================='
tovrik status
expect_eq "tovrik.exe status: Web running, exit 1 for pkg" \
  "$status_header"$'\n🟢 Web: Running\n🔴 pkg: Stopped\n\nOverall Status: Some processes stopped\n1' \
  "$lines"$'\n'"$rc"
tovrik stop WEB
expect_eq "tovrik.exe stop WEB" \
  $'Stopping process \'Web\'...\n✅ Stopped 1 process(es) for profile \'Web\'\n0' \
  "$lines"$'\n'"$rc"
expect_match "its log line counts the kill" \
  "Killed 1 processes matching pattern 'SMOKE_w\\?b'" "$out"
expect_gone smoke_web.exe
tovrik stop web
expect_eq "tovrik.exe stop web again warns and exits 0" \
  $'Stopping process \'Web\'...\n⚠️  No processes found matching pattern \'SMOKE_w?b\'\n0' \
  "$lines"$'\n'"$rc"
tovrik status
expect_eq "tovrik.exe status: both stopped" \
  "$status_header"$'\n🔴 Web: Stopped\n🔴 pkg: Stopped\n\nOverall Status: Some processes stopped\n1' \
  "$lines"$'\n'"$rc"

echo "--- install and remove"
tovrik install extra "$web_path" --args=--x --pattern=smoke_extra
expect_eq "tovrik.exe install extra" \
  "✅ Successfully installed profile 'extra'
   Path: $web_path
   Arguments: --x
   Kill Pattern: smoke_extra
0" "$lines"$'\n'"$rc"
expect_crlf "after install"
expect_env_file "install appends the block to the rewritten file" \
  "${env_lines[@]}" "" "# Process 3: extra" "PROCESS_3_NAME=extra" \
  "PROCESS_3_PATH=$web_path" "PROCESS_3_ARGS=--x" \
  "PROCESS_3_KILL_PATTERN=smoke_extra"
tovrik list
expect_match "tovrik.exe list reads the CRLF file back" \
  $'\n📋 extra\n   Path: [^\n]*\n   Arguments: --x\n   Kill Pattern: smoke_extra\n' \
  "$lines"
tovrik remove extra
expect_eq "tovrik.exe remove extra" \
  $'✅ Successfully removed profile \'extra\'\n0' "$lines"$'\n'"$rc"
expect_crlf "after remove"
expect_env_file "remove leaves the file as it was, with one blank line at its end" \
  "${env_lines[@]}" ""
api POST /api/profiles/install '{"name":"api-app","path":"Z:/nowhere/app.exe"}'
expect_eq "POST /api/profiles/install" \
  '200 {"success":true,"message":"Successfully installed profile \u0027api-app\u0027","profileName":"api-app","error":null}' \
  "$status $body"
expect_crlf "after the install route"
if grep -q $'^PROCESS_3_NAME=api-app\r$' "$env_file"; then
  pass "the install route wrote PROCESS_3_NAME=api-app"
else
  fail "the install route did not write PROCESS_3_NAME=api-app"
fi
api DELETE /api/profiles/api-app
expect_eq "DELETE /api/profiles/api-app" \
  '200 {"success":true,"message":"Successfully removed profile \u0027api-app\u0027","profileName":"api-app","error":null}' \
  "$status $body"
expect_crlf "after the uninstall route"

echo "--- a package downloaded with WinHTTP"
# version_folders: the names of pkg's version folders, oldest first.
version_folders() { ls -1 "$services/pkg" 2>/dev/null | sort || true; }
api GET /api/start/pkg
expect_match "GET /api/start/pkg downloads, unpacks and starts smoke_pkg" \
  '^\{"success":true,"profileName":"pkg","processId":([0-9]+),"processName":"smoke_pkg","message":"Process \\u0027pkg\\u0027 started successfully","error":null\}$' \
  "$body"
pkg_pid=${BASH_REMATCH[1]:-0}
if grep -q '"GET /packages/pkg-1.0.zip HTTP/1.1" 200' "$work/http.log"; then
  pass "the package server answered the GET of pkg-1.0.zip with 200"
else
  fail "the package server saw no GET of pkg-1.0.zip: $(cat "$work/http.log")"
fi
if cmp -s "$work/www/packages/pkg-1.0.zip" "$services/pkg-1.0.zip"; then
  pass "the archive file in the services root is the served package"
else
  fail "the services root lacks the served package as pkg-1.0.zip"
fi
first_version=$(version_folders)
expect_match "one version folder named by the UTC time" '^[0-9]{8}-[0-9]{6}$' \
  "$first_version"
if cmp -s "$work/zip/app/bin/smoke_pkg.exe" \
  "$services/pkg/$first_version/app/bin/smoke_pkg.exe"; then
  pass "the version folder holds app/bin/smoke_pkg.exe as packed"
else
  fail "the version folder lacks app/bin/smoke_pkg.exe: $(find "$services" | head)"
fi
expect_running smoke_pkg.exe "$pkg_pid"
expect_match "the start's log names the download" \
  'Process pkg needs to be downloaded first' "$(tr -d '\r' <"$work/server.log")"

sleep 1  # version names count seconds: the update's must differ
api POST /api/update/pkg
expect_match "POST /api/update/pkg stops, downloads and starts a new version" \
  '^\{"success":true,"message":"Successfully updated process \\u0027pkg\\u0027","profileName":"pkg","processId":([0-9]+),"processName":"smoke_pkg","processesStopped":1,"downloadPath":"[^"]*pkg-1\.0\.zip","extractPath":"[^"]*","error":null,"fromVersion":[^,]*,"toVersion":"([0-9]{8}-[0-9]{6})"\}$' \
  "$body"
update_pid=${BASH_REMATCH[1]:-0}
update_version=${BASH_REMATCH[2]:-none}
expect_eq "the update added its version folder beside the first" \
  "$(printf '%s\n' "$first_version" "$update_version" | sort)" "$(version_folders)"
expect_running smoke_pkg.exe "$update_pid"
expect_eq "one smoke_pkg.exe runs after the update" 1 "$(win_count smoke_pkg.exe)"
tovrik status
expect_eq "tovrik.exe status: pkg running" \
  "$status_header"$'\n🔴 Web: Stopped\n🟢 pkg: Running\n\nOverall Status: Some processes stopped\n1' \
  "$lines"$'\n'"$rc"
tovrik stop pkg
expect_eq "tovrik.exe stop pkg" \
  $'Stopping process \'pkg\'...\n✅ Stopped 1 process(es) for profile \'pkg\'\n0' \
  "$lines"$'\n'"$rc"
expect_gone smoke_pkg.exe

echo "--- the server's stop"
kill -INT "$server_pid"
server_rc=0
server_ended() { ! kill -0 "$server_pid" 2>/dev/null; }
if wait_until 20 server_ended; then
  wait "$server_pid" || server_rc=$?
  server_pid=""
  expect_eq "SIGINT ends the server with exit code 0" 0 "$server_rc"
else
  fail "the server still runs 20 s after SIGINT"
fi
server_log=$(tr -d '\r' <"$work/server.log")
expect_match "the server logged its shutdown" \
  $'\n      Application shutting down - stopping guardian\\.\\.\\.(\n|$)' "$server_log"
if [[ $server_log == *"Shutdown limit reached"* ]]; then
  fail "the server abandoned work at its stop"
else
  pass "the server stopped without abandoning work"
fi
api GET /api/ping
expect_eq "nothing answers on port $port any more" 000 "$status"
left=$(win_processes | awk '$1 ~ /^(smoke_|tovrik)/' || true)
expect_eq "no smoke_*.exe or tovrik.exe is left running" "" "$left"

echo "=== Windows smoke test: $((SECONDS - started)) s," \
  "${#failures[@]} failed check(s)"
if [[ ${#failures[@]} -gt 0 ]]; then
  printf '  failed: %s\n' "${failures[@]}"
  exit 1
fi
