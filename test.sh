#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_dependencies.sh

jobs=$(nproc)
scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs")

scripts/build.sh build-sanitize -DHEARTWOOD_SANITIZE=ON -DHEARTWOOD_BUILD_BENCHMARKS=OFF \
  -DHEARTWOOD_BUILD_FRONT_END=OFF -DCMAKE_BUILD_TYPE=Debug
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")
