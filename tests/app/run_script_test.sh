#!/usr/bin/env bash
# scripts/run on a temporary data folder: the service comes up on the embedded default, answers
# a call of ListaEntrega with the credentials it generated, and stops on SIGTERM.
set -euo pipefail
repo=$1
data=$(mktemp -d)
log=$data/run.log
port=$((20000 + RANDOM % 20000))
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$data"
}
trap cleanup EXIT

"$repo/scripts/run" --data "$data" --port "$port" >"$log" 2>&1 &
pid=$!

answer=""
for _ in $(seq 1 600); do
  if grep -q "listening" "$log" 2>/dev/null; then
    user=$(awk -F' = ' '$1 == "basic_username" { gsub(/"/, "", $2); print $2 }' "$data/quitandeiro.toml")
    pass=$(awk -F' = ' '$1 == "basic_password" { gsub(/"/, "", $2); print $2 }' "$data/quitandeiro.toml")
    auth=$(printf '%s:%s' "$user" "$pass" | base64 -w0)
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    printf 'GET /ListaEntrega?Entrada=123 HTTP/1.0\r\nAuthorization: Basic %s\r\n\r\n' "$auth" >&3
    answer=$(cat <&3)
    exec 3<&-
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done

fail() { echo "run_script_test: $*"; echo "--- scripts/run said:"; cat "$log"; exit 1; }
[ -n "$answer" ] || fail "the service did not come up"
grep -q "^HTTP/1.[01] 200" <<<"$answer" || fail "unexpected answer: $answer"
grep -q '"ENTRADA":"MTIz"' <<<"$answer" || fail "Entrada missing from: $answer"
[ -f "$data/DADOS.FDB" ] && [ -f "$data/RoteiroDiario.FDB" ] || fail "the databases were not created"
grep -q "$pass" "$log" || fail "the new credentials were not shown once"
kill "$pid"
wait "$pid" && status=0 || status=$?
pid=""
[ "$status" = 0 ] || fail "stopping ended with status $status"
echo "run_script_test: ok"
