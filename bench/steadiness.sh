#!/usr/bin/env bash
# Times two whole processes 15 times each with hyperfine, in a row and each right after a
# memory-heavy process, as built and with the large-page advice ignored (a preloaded madvise
# that drops MADV_HUGEPAGE, compiled here), side by side in each hyperfine call:
#   - the covariance matrix of a 5,000-tip caterpillar (build/bench/covariance_once 5000);
#   - keeping half of a 10^6-tip random tree (build/bench/prune_once on its --make files).
# Prints median, p90, p90/median and each median as a ratio of the first command's
# (bench/hyperfine_summary.py).
#
#   bench/steadiness.sh [BUILD_DIR]     (default: build; RUNS=15 by default)
#
# The memory-heavy process builds 30 million strings in python3 and exits, as a large job run
# just before would; HOG replaces it with another command.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-15}
hog="python3 -c 'x = [str(i) for i in range(30000000)]'"
hog=${HOG:-$hog}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/no_large_pages.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <sys/mman.h>
int madvise(void* start, size_t length, int advice) {
  static int (*next)(void*, size_t, int);
  if (advice == MADV_HUGEPAGE) return 0;
  if (next == NULL) next = (int (*)(void*, size_t, int))dlsym(RTLD_NEXT, "madvise");
  return next(start, length, advice);
}
C
cc -shared -fPIC -O2 -o "$work/no_large_pages.so" "$work/no_large_pages.c" -ldl
"$build/bench/prune_once" --make 1000000 "$work/tree"

run_case() {  # label, command
  local label=$1 command=$2
  local commands=(-n "advised" "$command" -n "advice ignored" "env LD_PRELOAD=$work/no_large_pages.so $command")
  echo "$label, in a row:"
  hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/row.json" "${commands[@]}" >/dev/null
  python3 bench/hyperfine_summary.py "$work/row.json"
  echo "$label, each right after a memory-heavy process:"
  hyperfine -N --style none --runs "$runs" --prepare "$hog" --export-json "$work/after.json" "${commands[@]}" >/dev/null
  python3 bench/hyperfine_summary.py "$work/after.json"
}

run_case "covariance matrix of a 5,000-tip caterpillar" "$build/bench/covariance_once 5000"
run_case "keep half of 10^6 tips" "$build/bench/prune_once $work/tree.nwk $work/tree.half.txt keep $work/out.nwk"
