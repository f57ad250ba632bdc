#!/usr/bin/env bash
# Set-up for the browser build, sourced by ./run --web and ./test after scripts/setup.sh:
# installs Emscripten and Chromium from Debian, fetches the Debian source packages of the
# libraries the game links (SDL2, Bullet, Dear ImGui, PCRE2) and builds them for wasm once,
# into build/web-deps; they are built again only when a package's version or the build's
# flags change. Defines brisko_web_setup and brisko_web_build.
set -euo pipefail

BRISKO_WEB_PACKAGES=(emscripten chromium python3-websockets dpkg-dev nodejs gzip)
BRISKO_WEB_SOURCES=(libsdl2 bullet imgui pcre2)
BRISKO_WEB_DEPS="$BRISKO_ROOT/build/web-deps"
# Bump when the flags below change, so every library is built again.
BRISKO_WEB_DEPS_FLAGS=4

brisko_web_sudo() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    brisko_log "need root (or sudo) for: $*"; return 1; fi
}

# A deb-src entry beside each deb entry of the machine, so apt-get source finds the sources.
brisko_web_source_entries() {
  local list=/etc/apt/sources.list.d/brisko-src.sources
  [[ -f $list ]] && return 0
  brisko_log "adding Debian source entries ($list)"
  local tmp
  tmp=$(mktemp)
  local f
  for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list; do
    [[ -f $f ]] || continue
    case $f in *.sources)
      # deb822: copy each stanza that has Types: deb and a debian URI, as deb-src.
      awk 'BEGIN{RS="";ORS="\n\n"} /Types:[^\n]*deb/ && /URIs:[^\n]*debian/ {
             gsub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$tmp" ;;
    *)
      grep -E '^deb [^#]*debian' "$f" | sed 's/^deb /deb-src /' >>"${tmp}.list" || true ;;
    esac
  done
  if [[ -s $tmp ]]; then brisko_web_sudo cp "$tmp" "$list"; fi
  if [[ -s ${tmp}.list ]]; then brisko_web_sudo cp "${tmp}.list" /etc/apt/sources.list.d/brisko-src.list; fi
  rm -f "$tmp" "${tmp}.list"
  brisko_web_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
}

brisko_web_packages() {
  local missing=() p
  for p in "${BRISKO_WEB_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    brisko_log "installing missing packages for the browser build: ${missing[*]}"
    brisko_web_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
    brisko_web_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
  fi
}

# Emscripten's settings for our builds: its JS optimizer needs Debian's node modules, and
# its cache is a writable copy in the build folder (the packaged one is read-only).
brisko_web_env() {
  export NODE_PATH=/usr/share/nodejs
  export EM_CACHE="$BRISKO_WEB_DEPS/em-cache"
  export EM_FROZEN_CACHE=
  if [[ ! -d $EM_CACHE/sysroot ]]; then
    mkdir -p "$EM_CACHE"
    cp -a /usr/share/emscripten/cache/. "$EM_CACHE/"
  fi
  # Emscripten's python scripts run on Debian's python.
  export EMSDK_PYTHON=/usr/bin/python3
}

brisko_web_source_version() { apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/{print $2; exit}'; }

# brisko_web_dep NAME SRCPKG: builds one library unless its stamp matches.
brisko_web_dep() {
  local name="$1" pkg="$2" version stamp
  version=$(brisko_web_source_version "$pkg")
  [[ -n $version ]] || { brisko_log "no source package $pkg (is there a deb-src entry?)"; return 1; }
  stamp="$pkg $version flags $BRISKO_WEB_DEPS_FLAGS $(emcc --version | head -1)"
  if [[ -f $BRISKO_WEB_DEPS/stamps/$name && $(cat "$BRISKO_WEB_DEPS/stamps/$name") == "$stamp" ]]; then
    return 0
  fi
  local src="$BRISKO_WEB_DEPS/src/$name"
  rm -rf "$src" && mkdir -p "$src"
  brisko_log "fetching the Debian source of $pkg $version"
  (cd "$src" && apt-get source -q --download-only "$pkg=$version" >&2 && dpkg-source -x --no-check ./*.dsc tree >&2)
  local prefix="$BRISKO_WEB_DEPS/prefix" bdir="$src/build" t0=$SECONDS
  mkdir -p "$prefix"
  brisko_log "building $name $version for wasm"
  local common=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
    "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch")
  case $name in
    sdl2)
      emcmake cmake -S "$src/tree" -B "$bdir" "${common[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF >"$src/configure.log" 2>&1 || { tail -30 "$src/configure.log" >&2; return 1; } ;;
    bullet)
      emcmake cmake -S "$src/tree" -B "$bdir" "${common[@]}" -DUSE_DOUBLE_PRECISION=OFF -DBUILD_BULLET2_DEMOS=OFF \
        -DBUILD_EXTRAS=OFF -DBUILD_BULLET3=OFF -DBUILD_PYBULLET=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_CPU_DEMOS=OFF \
        -DBUILD_OPENGL3_DEMOS=OFF -DINSTALL_LIBS=ON -DINSTALL_CMAKE_FILES=OFF \
        -DCMAKE_CXX_FLAGS="-fno-exceptions -msimd128" >"$src/configure.log" 2>&1 || { tail -30 "$src/configure.log" >&2; return 1; } ;;
    pcre2)
      emcmake cmake -S "$src/tree" -B "$bdir" "${common[@]}" -DPCRE2_SUPPORT_JIT=OFF -DPCRE2_BUILD_TESTS=OFF \
        -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF \
        -DPCRE2_SUPPORT_LIBREADLINE=OFF -DPCRE2_SUPPORT_UNICODE=ON >"$src/configure.log" 2>&1 || {
        tail -30 "$src/configure.log" >&2; return 1; } ;;
    imgui)
      # Dear ImGui is compiled with the game (its sources and backends); only the tree is kept.
      rm -rf "$prefix/imgui" && cp -a "$src/tree" "$prefix/imgui" ;;
  esac
  if [[ $name != imgui ]]; then
    cmake --build "$bdir" -j "$BRISKO_JOBS" >"$src/build.log" 2>&1 || { tail -30 "$src/build.log" >&2; return 1; }
    cmake --install "$bdir" >"$src/install.log" 2>&1 || { tail -30 "$src/install.log" >&2; return 1; }
    rm -rf "$bdir"
  fi
  mkdir -p "$BRISKO_WEB_DEPS/stamps"
  echo "$stamp" >"$BRISKO_WEB_DEPS/stamps/$name"
  brisko_log "$name $version built in $((SECONDS - t0)) s"
}

brisko_web_setup() {
  brisko_web_packages
  brisko_web_source_entries
  mkdir -p "$BRISKO_WEB_DEPS"
  brisko_web_env
  # Header-only libraries of the host come in through a folder of their own, so the host's
  # /usr/include never reaches the wasm compiler.
  mkdir -p "$BRISKO_WEB_DEPS/host-include"
  ln -sfn /usr/include/nlohmann "$BRISKO_WEB_DEPS/host-include/nlohmann"
  ln -sfn /usr/include/stb "$BRISKO_WEB_DEPS/host-include/stb"
  brisko_web_dep sdl2 libsdl2
  brisko_web_dep bullet bullet
  brisko_web_dep pcre2 pcre2
  brisko_web_dep imgui imgui
}

# brisko_web_build DIR: configures and builds the browser version into DIR/page.
brisko_web_build() {
  local dir="$1"
  brisko_web_env
  brisko_log "configuring $dir (browser build)"
  emcmake cmake -S "$BRISKO_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBRISKO_WEB=ON \
    -DBRISKO_WEB_DEPS="$BRISKO_WEB_DEPS" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log" >&2; return 1; }
  brisko_log "building $dir with $BRISKO_JOBS jobs"
  cmake --build "$dir" -j "$BRISKO_JOBS" --target brisko_web_page
}
