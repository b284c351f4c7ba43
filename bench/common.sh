# Helpers shared by the benchmark drivers; sourced, never run.

# Fails unless every named tool is on PATH.
bench_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run bash scripts/setup.sh --bench" >&2; exit 1; }
  done
}

# Configures <build folder> and builds <target> in it.
bench_build() {
  cmake -S . -B "$1" -G Ninja >/dev/null
  cmake --build "$1" --target "$2" >/dev/null
}

# A loopback port that was free a moment ago.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Writes <folder>/nginx.conf: one worker in the foreground, every file it
# writes inside <folder>, <connections> per worker, then <http lines> (the
# server block and any http settings) inside the http block.
write_nginx_conf() {
  local dir=$1 connections=$2 http=$3
  cat >"$dir/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections $connections; }
http {
  access_log off;
  client_body_temp_path $dir;
  proxy_temp_path $dir;
  fastcgi_temp_path $dir;
  uwsgi_temp_path $dir;
  scgi_temp_path $dir;
$http
}
CONF
}
