#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) into build-asan and runs it headless.  Any
# report fails the run: the build passes -fno-sanitize-recover=all, and
# ASan and LSan exit non-zero on their first finding.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh sanitize
bash tools/configure_asan.sh
cmake --build build-asan
export QT_QPA_PLATFORM=offscreen
# Qt and the libraries under it are not instrumented; what they keep until
# exit is listed, with reasons, in tools/lsan.supp.
export ASAN_OPTIONS="suppressions=$PWD/tools/asan.supp:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" "$@"
