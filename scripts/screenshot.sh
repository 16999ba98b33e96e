#!/usr/bin/env bash
# Makes the picture of the twigsnip window that the README shows: builds, opens the window as it
# starts (the example in its boxes) on a virtual X server (Xvfb, 96 dpi) and saves what the
# screen shows. scripts/screenshot.sh [FILE.png [main|help|about]], by default docs/twigsnip.png
# of the main window; paths are taken from the repository's top folder.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/twigsnip.png}
window=${2:-main}
scripts/build.sh build
if [ ! -x build/twigsnip_screenshot ]; then
  echo "twigsnip was not built (Qt 6 Widgets is missing)" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb \
  xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96 -nolisten tcp" \
  build/twigsnip_screenshot "$out" "$window"
echo "Wrote $out"
