#!/usr/bin/env bash
# Shared set-up for ./run and ./test: installs missing Debian packages, configures and
# builds. Sourced; defines brisko_setup and brisko_build.
set -euo pipefail

BRISKO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BRISKO_JOBS="${BRISKO_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Keep in step with docs/dependencies.md.
BRISKO_PACKAGES=(
  build-essential cmake pkg-config
  libbullet-dev libsdl2-dev libgl-dev libimgui-dev libstb-dev fonts-dejavu-core
  nlohmann-json3-dev libboost-dev libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libpcre2-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libgl1-mesa-dri clang
  chromium python3-websockets iproute2 vde2 nftables
)

brisko_log() { printf '\033[1m[brisko]\033[0m %s\n' "$*" >&2; }

brisko_setup() {
  local missing=()
  for p in "${BRISKO_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    brisko_log "installing missing packages: ${missing[*]}"
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then
      if command -v sudo >/dev/null; then sudo=(sudo); else
        brisko_log "need root (or sudo) to install: ${missing[*]}"; return 1
      fi
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# brisko_build DIR BUILD_TYPE [extra cmake args...] -- [targets...]
brisko_build() {
  local dir="$1" type="$2"; shift 2
  local cmake_args=() targets=()
  while (($#)); do
    if [[ $1 == -- ]]; then shift; targets=("$@"); break; fi
    cmake_args+=("$1"); shift
  done
  brisko_log "configuring $dir ($type)"
  cmake -S "$BRISKO_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "${cmake_args[@]}" >"$dir.configure.log" 2>&1 || {
    cat "$dir.configure.log" >&2; return 1; }
  brisko_log "building $dir with $BRISKO_JOBS jobs"
  local t=()
  for x in "${targets[@]}"; do t+=(--target "$x"); done
  cmake --build "$dir" -j "$BRISKO_JOBS" "${t[@]}"
}
