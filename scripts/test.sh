#!/usr/bin/env bash
# Installs what Velmor needs, builds it with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the fuzz targets briefly, then every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON >/dev/null
cmake --build build/asan
bash scripts/fuzz-smoke.sh
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j"$(nproc)"
