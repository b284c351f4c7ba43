#!/usr/bin/env bash
# Downloads a 500 MB package from a local nginx with our client and with
# `curl -o`, in the same run, and prints both times (best of five each),
# their ratio (target: ours <= 1.1 x curl) and the peak resident set size
# of our whole download-and-unpack (target: <= 16 MB).
#   bash bench/download.sh [build folder]     (default: build)
# Needs nginx, curl, zip and /usr/bin/time: bash scripts/setup.sh --bench
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
size_mb=${TOVRIK_BENCH_MB:-500}
runs=${TOVRIK_BENCH_RUNS:-5}

source bench/common.sh
bench_require nginx curl zip /usr/bin/time
bench_build "$build" download_bench
bench_bin="$build/bench/download_bench"

work=$(mktemp -d)
nginx_pid=""
cleanup() {
  [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/nginx" "$work/services"
chmod 755 "$work" "$work/www"  # nginx workers run as an unprivileged user
head -c "$((size_mb * 1024 * 1024))" /dev/urandom >"$work/payload.bin"
(cd "$work" && zip -q -0 www/pkg.zip payload.bin && rm payload.bin)
chmod 644 "$work/www/pkg.zip"
bytes=$(stat -c %s "$work/www/pkg.zip")

port=$(free_port)
write_nginx_conf "$work/nginx" 64 "  sendfile on;
  server { listen 127.0.0.1:$port; root $work/www; }"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
url="http://127.0.0.1:$port/pkg.zip"
for _ in $(seq 50); do curl -sf -o /dev/null -r 0-0 "$url" && break; sleep 0.1; done
curl -sf -o /dev/null "$url"  # warm the page cache

best() { sort -n | head -1; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
ours=() theirs=()
for i in $(seq "$runs"); do
  sync  # each run starts without the last one's writeback
  start=$(date +%s.%N)
  curl -sf -o "$work/curl.zip" "$url"
  end=$(date +%s.%N)
  theirs+=("$(calc "$end - $start")")
  rm -f "$work/curl.zip"
  sync
  ours+=("$("$bench_bin" "$url" "$work/ours.zip" | awk '/^seconds/ {print $2}')")
  [[ $(stat -c %s "$work/ours.zip") == "$bytes" ]] || { echo "our download is incomplete" >&2; exit 1; }
  rm -f "$work/ours.zip"
done
ours_best=$(printf '%s\n' "${ours[@]}" | best)
curl_best=$(printf '%s\n' "${theirs[@]}" | best)
printf 'package: %d bytes from nginx on 127.0.0.1\n' "$bytes"
printf 'ours (runs): %s\n' "${ours[*]}"
printf 'curl (runs): %s\n' "${theirs[*]}"
printf 'ours best %.3f s (%.0f MB/s), curl -o best %.3f s, ratio ours/curl %.3f (target <= 1.1)\n' \
  "$ours_best" "$(calc "$bytes / 1048576 / $ours_best")" "$curl_best" \
  "$(calc "$ours_best / $curl_best")"

# Peak RSS of the download alone, and of the whole download and unpack.
rss_download=$(/usr/bin/time -v "$bench_bin" "$url" "$work/ours.zip" 2>&1 >/dev/null |
  awk -F': ' '/Maximum resident set size/ {print $2}')
rm -f "$work/ours.zip"
full_out=$(SERVICES_DOWNLOAD_PATH="$work/services" /usr/bin/time -v \
  "$bench_bin" --full "$url" "$work/unpacked" 2>&1 | grep -v '^info\|^warn\|^fail\|^      ' || true)
rss_full=$(awk -F': ' '/Maximum resident set size/ {print $2}' <<<"$full_out")
printf 'peak RSS, download only: %d KB (%.1f MB)\n' "$rss_download" "$(calc "$rss_download / 1024")"
printf 'peak RSS, download and unpack: %d KB (%.1f MB) (target <= 16 MB)\n' "$rss_full" "$(calc "$rss_full / 1024")"
if grep -q '^success yes' <<<"$full_out"; then
  unpacked=$(stat -c %s "$work/unpacked/payload.bin" 2>/dev/null || echo 0)
  echo "unpacked payload: $unpacked bytes; $(grep '^seconds' <<<"$full_out")"
else
  echo "the unpack did not succeed, so the figure above covers the download only:"
  grep '^error' <<<"$full_out" || true
fi
