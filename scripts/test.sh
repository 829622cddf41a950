#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test of that one build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The benchmarks are not tests; CI does not build them. Shared libraries keep
# the sanitized build small enough for a modest disk. Line tables (-g1) are
# all the sanitizers' stack traces need, and full debug information would
# only make every object and link larger.
bash scripts/build.sh build-asan -DVR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DVR_BUILD_BENCH=OFF -DVR_SHARED_LIBS=ON -DVR_UNITY_BUILD=ON
export QT_QPA_PLATFORM=offscreen

# The run command (scripts/run-app.sh) and a developer's build link our
# libraries statically, where an executable holds the layers below each web
# module whole and exports what the modules take from it. That is tried here
# without building a second configuration: the test of tests/web-modules/
# opens each module, made as a static build makes it, from a small executable
# made as the application is, of static copies of this build's objects.

# Qt and GLib keep process-lifetime allocations that the leak checker would
# report at exit; every other sanitizer check stays on and fails the test.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
# Each test runs once: a test that fails has found a fault, in the product or
# in the test, and the run fails with it.
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
