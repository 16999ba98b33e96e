#!/usr/bin/env bash
# Installs what is missing, builds, and opens the twigsnip window with the worked example in
# its boxes. Without a display (or without twigsnip) it runs the engine on the example instead.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_dependencies.sh
scripts/build.sh build

run_engine_on_example() {
  echo 'heartwood "(A:1,(B:2,(C:1,D:1):1):1);" "(A,D)" 2 0'
  exec build/heartwood "(A:1,(B:2,(C:1,D:1):1):1);" "(A,D)" 2 0
}

if [ ! -x build/twigsnip ]; then
  echo "twigsnip was not built (Qt 6 Widgets is missing): running the engine on the example instead."
  run_engine_on_example
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the engine on the example instead."
  run_engine_on_example
fi
echo "Opening the twigsnip window: pick a branch-length option to prune the example tree."
status=0
build/twigsnip || status=$?
if [ "$status" -ne 0 ]; then
  echo "twigsnip could not open its window (exit status $status): running the engine on the example instead."
  run_engine_on_example
fi
