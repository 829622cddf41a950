#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build-asan -DVR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
export QT_QPA_PLATFORM=offscreen
# Qt and GLib keep process-lifetime allocations that the leak checker would
# report at exit; every other sanitizer check stays on and fails the test.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
# A test that fails is run again (up to three times in all) before the run
# fails: two service tests wait on processes and ports and can miss their
# deadline when every core is busy. A failure that repeats still fails.
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:3
