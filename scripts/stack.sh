#!/usr/bin/env bash
# The whole stack on one machine: the lobby service, one dedicated server registered in it,
# and the game's menu reading the server list from it. Ctrl-C (or the game's end) stops
# the server first, so it deletes its lobby, then the lobby service.
#   scripts/stack.sh BUILD_DIR [game flags...]
#   scripts/stack.sh BUILD_DIR --web PAGE_DIR: the lobby also serves the browser version,
#     whose address is printed; no native game starts, and Ctrl-C ends the other two.
# Environment: BRISKO_STACK_LOBBY_PORT (8080), BRISKO_STACK_SERVER_PORT (7777),
# BRISKO_STACK_DIR (a folder for the lobby's and the server's data; default build/stack).
set -euo pipefail
build="$1"; shift
web=""
if [[ ${1:-} == --web ]]; then web="$2"; shift 2; fi
lobby_port="${BRISKO_STACK_LOBBY_PORT:-8080}"
server_port="${BRISKO_STACK_SERVER_PORT:-7777}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${BRISKO_STACK_DIR:-$root/build/stack}"
mkdir -p "$dir/lobby" "$dir/server"
lobby_url="http://127.0.0.1:$lobby_port"
log() { printf '\033[1m[stack]\033[0m %s\n' "$*" >&2; }

lobby_pid="" server_pid=""
stop() {
  trap - INT TERM EXIT
  if [[ -n $server_pid ]] && kill -0 "$server_pid" 2>/dev/null; then
    log "stopping the server"
    kill -TERM "$server_pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server_pid" 2>/dev/null || true
  fi
  if [[ -n $lobby_pid ]] && kill -0 "$lobby_pid" 2>/dev/null; then
    log "stopping the lobby service"
    kill -TERM "$lobby_pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$lobby_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$lobby_pid" 2>/dev/null || true
  fi
}
trap stop EXIT
trap 'exit 130' INT TERM

# Their own sessions: Ctrl-C reaches the game and this script, which stops them in order.
lobby_web=()
[[ -n $web ]] && lobby_web=(--web "$web")
setsid "$build/apps/brisko-lobby/brisko-lobby" --port "$lobby_port" --data "$dir/lobby" "${lobby_web[@]}" \
  >"$dir/lobby.log" 2>&1 < /dev/null &
lobby_pid=$!
for _ in $(seq 1 100); do grep -q "listening on" "$dir/lobby.log" 2>/dev/null && break; sleep 0.05; done
grep -q "listening on" "$dir/lobby.log" || { cat "$dir/lobby.log" >&2; log "the lobby service did not start"; exit 1; }
log "lobby service at $lobby_url (log: $dir/lobby.log)"

BRISKO_DATA_DIR="$dir/server" setsid "$build/apps/brisko/brisko" --server --port "$server_port" \
  --lobby "$lobby_url" --public-address 127.0.0.1 >"$dir/server.log" 2>&1 < /dev/null &
server_pid=$!
for _ in $(seq 1 200); do
  grep -q "Create new lobby" "$dir/server.log" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if grep -q "Create new lobby" "$dir/server.log"; then
  log "server on port $server_port registered (log: $dir/server.log)"
else
  log "the server did not register yet; see $dir/server.log"
fi

if [[ -n $web ]]; then
  log "open $lobby_url/ in a browser to play (Ctrl-C stops the server and the lobby service)"
  while kill -0 "$lobby_pid" 2>/dev/null && kill -0 "$server_pid" 2>/dev/null; do sleep 1; done
  log "the lobby service or the server stopped; see $dir"
  exit 1
fi

game=("$build/apps/brisko/brisko")
if "${game[0]}" --help 2>&1 | grep -q -- "--directory"; then
  game+=(--directory "$lobby_url/servers")
else
  log "this build's menu takes no --directory; join with --connect 127.0.0.1:$server_port"
fi
"${game[@]}" "$@" || true
