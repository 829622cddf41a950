#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the application as the run command does
# (static libraries) and runs the tests that open the web modules from it
# there, then runs every test of the sanitized build.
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
# libraries statically, which the sanitized build does not: there the
# executable holds the layers below each web module whole and exports what the
# modules take from it (src/app/WebReaderImports.cmake), and the web reader's
# module compiles the reader's files itself. So the run command's optimised,
# static configuration is built here too, in a folder of its own: the
# application, the host and the relay, and the tests that open the web modules
# from a static executable, which then run. To stay within CI's time it
# compiles in batches, as the sanitized build does, and without debug
# information; what it links, and how, is the run command's.
cmake -S . -B build-static -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
    -DVR_BUILD_BENCH=OFF -DVR_UNITY_BUILD=ON
cmake --build build-static --parallel "$(nproc)" --target virurevor virurevor-host virurevor-relay vr_web_module_tests
(
    cd build-static
    ctest --output-on-failure --timeout 600 --no-tests=error -L '^opens-web-modules$'
)

# Qt and GLib keep process-lifetime allocations that the leak checker would
# report at exit; every other sanitizer check stays on and fails the test.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
# Each test runs once: a test that fails has found a fault, in the product or
# in the test, and the run fails with it.
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
