#!/usr/bin/env bash
# Test hosts with bad links: a server host and client hosts, each in a network namespace
# of its own, joined by a bridge in a further namespace, so no traffic leaves them (the
# machine's own namespace is never touched). Each host's link can be given one-way delay
# with jitter (vde_switch and wirefilter on two taps between the host and the bridge),
# packet loss and partitions (nftables drop rules in the host).
#
#   testhosts.sh check                       exit 0 when hosts can be made here, else 2 and why
#   testhosts.sh up NAME CLIENTS             hosts NAME-server, NAME-c1 .. NAME-cN
#   testhosts.sh link NAME HOST PROFILE      good | mobile | bad | clear, or DELAY_MS JITTER_MS LOSS_PCT
#   testhosts.sh partition NAME HOST on|off  all traffic of HOST dropped, or let through again
#   testhosts.sh addr NAME HOST              the host's address
#   testhosts.sh run NAME HOST CMD...        runs CMD on the host
#   testhosts.sh down NAME                   removes everything NAME made (also half-made)
#
# HOST is "server" or "cN". Addresses: the server 10.241.0.1, client N 10.241.0.(10+N).
# Needs root, iproute2, vde2 (vde_switch, wirefilter) and nftables.
set -uo pipefail

NET_PREFIX=10.241.0
STATE_ROOT=${BRISKO_TESTHOSTS_STATE:-/tmp/brisko-testhosts}

die() { echo "testhosts: $*" >&2; exit 1; }

check() {
  [[ $(id -u) -eq 0 ]] || { echo "test hosts need root" >&2; return 2; }
  local tool
  for tool in ip vde_switch wirefilter nft; do
    command -v "$tool" >/dev/null || { echo "test hosts need $tool (scripts/setup.sh installs it)" >&2; return 2; }
  done
  [[ -c /dev/net/tun ]] || { echo "test hosts need /dev/net/tun" >&2; return 2; }
  local probe="brisko-probe-$$"
  if ! ip netns add "$probe" 2>/dev/null; then
    echo "network namespaces cannot be made here" >&2
    return 2
  fi
  local ok=0
  ip netns exec "$probe" ip link add br0 type bridge 2>/dev/null || ok=1
  ip netns exec "$probe" ip tuntap add mode tap name tprobe 2>/dev/null || ok=1
  ip netns del "$probe"
  ((ok == 0)) || { echo "bridges or taps cannot be made in a namespace here" >&2; return 2; }
  return 0
}

host_index() {  # server -> 0, cN -> N
  case "$1" in
    server) echo 0 ;;
    c[0-9]*) echo "${1#c}" ;;
    *) die "unknown host $1 (server or cN)" ;;
  esac
}
host_addr() {
  local i; i=$(host_index "$1")
  if ((i == 0)); then echo "$NET_PREFIX.1"; else echo "$NET_PREFIX.$((10 + i))"; fi
}
ns_of() { echo "$1-$2"; }  # NAME HOST

up() {
  local name="$1" clients="$2"
  [[ $name =~ ^[a-z][a-z0-9]{0,7}$ ]] || die "a NAME is 1 to 8 lower-case letters and digits, a letter first"
  [[ $clients =~ ^[0-9]+$ ]] && ((clients >= 1 && clients <= 200)) || die "CLIENTS is 1 to 200"
  local state="$STATE_ROOT/$name"
  [[ -e $state ]] && die "test hosts $name exist already (testhosts.sh down $name)"
  mkdir -p "$state" || die "cannot make $state"
  local net; net=$(ns_of "$name" net)
  ip netns add "$net" || die "cannot make namespace $net"
  echo "$net" >>"$state/namespaces"
  ip netns exec "$net" ip link set lo up
  ip netns exec "$net" ip link add br0 type bridge
  ip netns exec "$net" ip link set br0 up
  local hosts=(server) i
  for ((i = 1; i <= clients; ++i)); do hosts+=("c$i"); done
  local h ns addr idx mac
  # Static neighbour entries: many hosts do not each ask for every other one.
  declare -A macs
  for h in "${hosts[@]}"; do
    idx=$(host_index "$h")
    macs[$h]=$(printf '02:42:0a:f1:%02x:%02x' $((idx / 256)) $((idx % 256)))
  done
  for h in "${hosts[@]}"; do
    ns=$(ns_of "$name" "$h")
    idx=$(host_index "$h")
    addr=$(host_addr "$h")
    ip netns add "$ns" || die "cannot make namespace $ns"
    echo "$ns" >>"$state/namespaces"
    ip netns exec "$ns" ip link set lo up
    # The host's end (eth0) and its end at the network (l<idx>), plugged into the bridge.
    ip link add "bth$idx-$name" netns "$ns" type veth peer name "l$idx" netns "$net" ||
      die "cannot make the link of $h"
    ip netns exec "$ns" ip link set "bth$idx-$name" name eth0
    ip netns exec "$ns" ip link set eth0 address "${macs[$h]}"
    ip netns exec "$ns" ip addr add "$addr/24" dev eth0
    ip netns exec "$ns" ip link set eth0 up
    ip netns exec "$net" ip link set "l$idx" master br0
    ip netns exec "$net" ip link set "l$idx" up
    ip netns exec "$ns" nft -f - <<EOF || die "cannot set up nftables on $h"
table inet brisko {
  chain input { type filter hook input priority 0; policy accept; }
  chain output { type filter hook output priority 0; policy accept; }
}
EOF
  done
  for h in "${hosts[@]}"; do
    ns=$(ns_of "$name" "$h")
    local other
    for other in "${hosts[@]}"; do
      [[ $other == "$h" ]] && continue
      ip netns exec "$ns" ip neigh replace "$(host_addr "$other")" lladdr "${macs[$other]}" dev eth0 nud permanent
    done
  done
  echo "$clients" >"$state/clients"
  for h in "${hosts[@]}"; do echo "$h $(host_addr "$h") $(ns_of "$name" "$h")"; done
}

stop_delay() {  # NAME HOST: the link's switch and filter, if any
  local name="$1" h="$2" state="$STATE_ROOT/$1" idx net
  idx=$(host_index "$h")
  net=$(ns_of "$name" net)
  local f pid
  for f in "$state/wirefilter-$idx.pgid" "$state/switch-$idx.pid"; do
    [[ -f $f ]] || continue
    pid=$(cat "$f")
    if [[ $f == *.pgid ]]; then kill -- "-$pid" 2>/dev/null; else kill "$pid" 2>/dev/null; fi
    rm -f "$f"
  done
  # Back to a plain link: l<idx> on the network's bridge, the taps gone.
  if ip netns exec "$net" ip link show "d$idx" >/dev/null 2>&1; then
    ip netns exec "$net" ip link set "l$idx" nomaster
    ip netns exec "$net" ip link del "d$idx"
    ip netns exec "$net" ip link set "l$idx" master br0
  fi
  ip netns exec "$net" ip link del "ta$idx" 2>/dev/null
  ip netns exec "$net" ip link del "tb$idx" 2>/dev/null
  rm -rf "$state/vde-$idx"
}

start_delay() {  # NAME HOST MS JITTER
  local name="$1" h="$2" ms="$3" jitter="$4" state="$STATE_ROOT/$1" idx net
  idx=$(host_index "$h")
  net=$(ns_of "$name" net)
  local dir="$state/vde-$idx"
  mkdir -p "$dir"
  # host -- l<idx> -- bridge d<idx> -- tap ta<idx> == switch == wirefilter == tap tb<idx> -- br0
  ip netns exec "$net" ip tuntap add mode tap name "ta$idx" || die "cannot make a tap for $h"
  ip netns exec "$net" ip tuntap add mode tap name "tb$idx" || die "cannot make a tap for $h"
  ip netns exec "$net" ip link add "d$idx" type bridge
  ip netns exec "$net" ip link set "l$idx" nomaster
  ip netns exec "$net" ip link set "l$idx" master "d$idx"
  ip netns exec "$net" ip link set "ta$idx" master "d$idx"
  ip netns exec "$net" ip link set "tb$idx" master br0
  local dev
  for dev in "d$idx" "ta$idx" "tb$idx"; do ip netns exec "$net" ip link set "$dev" up; done
  ip netns exec "$net" vde_switch --daemon --hub --tap "ta$idx" --sock "$dir/sw" --pidfile "$state/switch-$idx.pid" \
    </dev/null >"$state/switch-$idx.log" 2>&1 || die "vde_switch did not start for $h (see $state/switch-$idx.log)"
  local delay="$ms"
  [[ $jitter != 0 ]] && delay="$ms+$jitter"
  ip netns exec "$net" setsid -f sh -c "echo \$\$ > '$state/wirefilter-$idx.pgid'; sleep infinity | wirefilter -v '$dir/sw:tap://tb$idx' -d '$delay'" \
    </dev/null >"$state/wirefilter-$idx.log" 2>&1
  local tries
  for ((tries = 0; tries < 50; ++tries)); do
    [[ -s $state/wirefilter-$idx.pgid ]] && break
    sleep 0.1
  done
  [[ -s $state/wirefilter-$idx.pgid ]] || die "wirefilter did not start for $h"
}

set_loss() {  # NAME HOST PERCENT: each direction drops that share of packets
  local ns; ns=$(ns_of "$1" "$2")
  # Loss rules only: a partition stays as it is.
  local chain handle
  for chain in input output; do
    for handle in $(ip netns exec "$ns" nft -a list chain inet brisko "$chain" | awk '/"loss"/ { print $NF }'); do
      ip netns exec "$ns" nft delete rule inet brisko "$chain" handle "$handle"
    done
  done
  local pct="$3"
  [[ $pct == 0 ]] && return 0
  # numgen counts in ten-thousandths, so fractions of a percent work too.
  local per10k; per10k=$(awk -v p="$pct" 'BEGIN { printf "%d", p * 100 }')
  ip netns exec "$ns" nft add rule inet brisko input iifname eth0 numgen random mod 10000 "<" "$per10k" drop comment '"loss"'
  ip netns exec "$ns" nft add rule inet brisko output oifname eth0 numgen random mod 10000 "<" "$per10k" drop comment '"loss"'
}

link() {
  local name="$1" h="$2"; shift 2
  [[ -d $STATE_ROOT/$name ]] || die "no test hosts $name"
  local ms jitter loss
  case "${1:-}" in
    good) ms=20 jitter=2 loss=0 ;;
    mobile) ms=40 jitter=15 loss=1 ;;
    bad) ms=100 jitter=40 loss=3 ;;
    clear) ms=0 jitter=0 loss=0 ;;
    *)
      [[ $# -eq 3 && $1 =~ ^[0-9]+$ && $2 =~ ^[0-9]+$ && $3 =~ ^[0-9]+(\.[0-9]+)?$ ]] ||
        die "a profile is good, mobile, bad, clear or DELAY_MS JITTER_MS LOSS_PCT"
      ms=$1 jitter=$2 loss=$3 ;;
  esac
  stop_delay "$name" "$h"
  ((ms > 0)) && start_delay "$name" "$h" "$ms" "$jitter"
  set_loss "$name" "$h" "$loss"
  echo "$ms $jitter $loss" >"$STATE_ROOT/$name/link-$(host_index "$h")"
}

partition() {
  local name="$1" h="$2" how="$3" ns
  ns=$(ns_of "$name" "$h")
  [[ -d $STATE_ROOT/$name ]] || die "no test hosts $name"
  local chain
  case "$how" in
    on)
      ip netns exec "$ns" nft insert rule inet brisko input iifname eth0 drop comment '"partition"'
      ip netns exec "$ns" nft insert rule inet brisko output oifname eth0 drop comment '"partition"' ;;
    off)
      for chain in input output; do
        local handle
        for handle in $(ip netns exec "$ns" nft -a list chain inet brisko "$chain" | awk '/"partition"/ { print $NF }'); do
          ip netns exec "$ns" nft delete rule inet brisko "$chain" handle "$handle"
        done
      done ;;
    *) die "partition takes on or off" ;;
  esac
}

down() {
  local name="$1" state="$STATE_ROOT/$1"
  [[ -d $state ]] || return 0
  local f pid
  for f in "$state"/wirefilter-*.pgid; do
    [[ -f $f ]] && pid=$(cat "$f") && kill -- "-$pid" 2>/dev/null
  done
  for f in "$state"/switch-*.pid; do
    [[ -f $f ]] && pid=$(cat "$f") && kill "$pid" 2>/dev/null
  done
  # Anything still running in the hosts (a test's own processes were its to end).
  local ns
  if [[ -f $state/namespaces ]]; then
    while read -r ns; do
      for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null; done
    done <"$state/namespaces"
    while read -r ns; do ip netns del "$ns" 2>/dev/null; done <"$state/namespaces"
  fi
  rm -rf "$state"
}

cmd="${1:-}"; shift || true
case "$cmd" in
  check) check ;;
  up) (($# == 2)) || die "up NAME CLIENTS"; up "$@" ;;
  link) (($# >= 3)) || die "link NAME HOST PROFILE"; link "$@" ;;
  partition) (($# == 3)) || die "partition NAME HOST on|off"; partition "$@" ;;
  addr) (($# == 2)) || die "addr NAME HOST"; host_addr "$2" ;;
  run) (($# >= 3)) || die "run NAME HOST CMD..."; ns=$(ns_of "$1" "$2"); shift 2; exec ip netns exec "$ns" "$@" ;;
  down) (($# == 1)) || die "down NAME"; down "$1" ;;
  *) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; [[ -z $cmd || $cmd == help || $cmd == --help ]] ;;
esac
