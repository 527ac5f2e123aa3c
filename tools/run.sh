#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh run
cmake -S . -B build -G Ninja -DTALVER_BUILD_TESTS=OFF
cmake --build build
exec ./build/src/app/talver
