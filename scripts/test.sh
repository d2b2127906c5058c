#!/usr/bin/env bash
# Installs what Velmor needs, builds it with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the fuzz targets briefly and the threading
# tests under ThreadSanitizer, then every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON >/dev/null
cmake --build build/asan
bash scripts/fuzz-smoke.sh
# The threading tests of the live store once more under ThreadSanitizer.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMOR_TSAN=ON >/dev/null
cmake --build build/tsan --target test_live velmorctl
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build/tsan/tests/test_live --gtest_brief=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j"$(nproc)"
