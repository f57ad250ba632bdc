#!/bin/sh
# The image's two roles: "lobby [flags]" or "server [flags]"; anything else runs as given.
set -eu
role="${1:-lobby}"
[ $# -gt 0 ] && shift
case "$role" in
  lobby)  exec brisko-lobby --host 0.0.0.0 --port "${LOBBY_PORT:-8080}" --data "${BRISKO_DATA_DIR}/lobby" "$@" ;;
  server) exec brisko --server "$@" ;;
  *)      exec "$role" "$@" ;;
esac
