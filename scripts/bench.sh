#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs the one named (or all).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh libgmime-3.0-dev
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BENCH=ON -DVELMOR_TESTS=OFF >/dev/null
cmake --build build/bench
bash bench/build-gmime-peer.sh build/bench/bench/gmime_peer
for b in build/bench/bench/bench_*; do
  [ -x "$b" ] || continue
  if [ $# -eq 0 ] || [ "$(basename "$b")" = "bench_$1" ]; then echo "== $(basename "$b")"; "$b"; fi
done
