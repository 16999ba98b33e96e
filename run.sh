#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the worked example.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_dependencies.sh
scripts/build.sh build
echo 'heartwood "(A:1,(B:2,(C:1,D:1):1):1);" "(A,D)" 2 0'
exec build/heartwood "(A:1,(B:2,(C:1,D:1):1):1);" "(A,D)" 2 0
