#!/usr/bin/env bash
# fuzz_execs_per_second for each fuzz target: runs each for SECONDS (default 10) from its
# seed corpus into a scratch folder and prints libFuzzer's own execution rate.
#   bench/fuzz/fuzz_execs.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/fuzz}"
seconds="${2:-10}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for bin in "$build"/fuzz/fuzz_*; do
  name="$(basename "$bin")"
  [[ -x $bin && -d $root/fuzz/corpus/$name ]] || continue
  mkdir -p "$scratch/$name"
  rate=$(ASAN_OPTIONS=detect_leaks=0 "$bin" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$scratch/$name" "$root/fuzz/corpus/$name" 2>&1 |
    awk '/stat::number_of_executed_units/ {n=$2} /stat::average_exec_per_sec/ {r=$2} END {print r}')
  printf 'fuzz_execs_per_second %-20s %s\n' "$name" "$rate"
done
