#!/usr/bin/env bash
# Load run on loopback: our service answering GET of an event with Basic credentials and one
# parameter, and, when nginx is installed, nginx answering a fixed 40-byte JSON, both with
# wrk -t2 -c64 -d10s and keep-alive. Needs a release build (scripts/test builds one).
set -euo pipefail
cd "$(dirname "$0")/.."

port=${PORT:-18121}
build/release/bench/http_bench_server "$port" >/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; [ -n "${nginx_pid:-}" ] && kill "$nginx_pid" 2>/dev/null; true' EXIT
sleep 0.5

auth="Authorization: Basic $(printf 'bench:bench' | base64)"
echo "== quitandeiro: GET /ListaEntrega?Entrada=abc"
wrk -t2 -c64 -d10s --latency -H "$auth" "http://127.0.0.1:$port/ListaEntrega?Entrada=abc"

# The reference server: installed on demand, kept from starting as a system service.
if ! command -v nginx >/dev/null && [ "$(id -u)" = 0 ]; then
  printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
  chmod +x /usr/sbin/policy-rc.d
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nginx-light >/dev/null || true
  rm -f /usr/sbin/policy-rc.d
fi
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/setup installs it)" >&2; exit 1; }

if command -v nginx >/dev/null; then
  dir=$(mktemp -d)
  cat >"$dir/nginx.conf" <<CONF
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  server {
    listen 127.0.0.1:$((port + 1));
    location / { default_type application/json; return 200 '{"MESSAGE":"OK","RESULT":"OK","N":1}'; }
  }
}
CONF
  nginx -c "$dir/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  sleep 0.5
  echo "== nginx: return 200"
  wrk -t2 -c64 -d10s --latency "http://127.0.0.1:$((port + 1))/"
else
  echo "== nginx is not installed: no reference run"
fi
