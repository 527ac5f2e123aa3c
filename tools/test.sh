#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh test
# Debian's own Python (the test profile installs it), which any user of the
# suite can run, where PATH may lead to one in root's home.
# TALVER_BUILD_TYPE: RelWithDebInfo unless told (CI builds Release).
cmake -S . -B build-test -G Ninja -DTALVER_BUILD_TESTS=ON -DTALVER_WERROR="${TALVER_WERROR:-OFF}" \
    -DCMAKE_BUILD_TYPE="${TALVER_BUILD_TYPE:-RelWithDebInfo}" -DPython3_EXECUTABLE=/usr/bin/python3
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
