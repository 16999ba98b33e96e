#!/usr/bin/env bash
# Times the whole request on files with hyperfine, side by side in one run: read, parse and
# write a 10^6-tip random tree with nothing pruned, keep a random half of its tips, remove ten
# (build/bench/prune_once on its own --make files). Prints median, p90 and each median as a
# ratio of the unpruned request's, and the table hyperfine makes (markdown).
#
#   bench/prune_side_by_side.sh [BUILD_DIR]     (default: build; RUNS=15 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/prune_once" --make 1000000 "$work/tree"
prune="$build/bench/prune_once $work/tree.nwk"
hyperfine -N --style basic --warmup 2 --runs "$runs" --export-json "$work/prune.json" --export-markdown "$work/prune.md" \
  -n "nothing pruned (read, parse, write)" "$prune $work/tree.half.txt none $work/none.nwk" \
  -n "keep half" "$prune $work/tree.half.txt keep $work/keep.nwk" \
  -n "remove ten" "$prune $work/tree.ten.txt remove $work/remove.nwk"
python3 bench/hyperfine_summary.py "$work/prune.json"
cat "$work/prune.md"
