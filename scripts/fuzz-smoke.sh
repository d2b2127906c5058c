#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short time
# (FUZZ_SECONDS, default 20) from its seed corpus. A crash, sanitizer report or
# hang fails the run; the input is kept in build/fuzz/findings/. The mutation
# seed is fixed (FUZZ_SEED, default 1) so a run can be repeated; set another
# seed, or a longer time, to explore further by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
ls fuzz/*.cpp >/dev/null 2>&1 || { echo "no fuzz targets"; exit 0; }
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMOR_FUZZ=ON -DVELMOR_TESTS=OFF >/dev/null
cmake --build build/fuzz
mkdir -p build/fuzz/findings
status=0
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  work=build/fuzz/work/$name
  mkdir -p "$work"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("fuzz/corpus/$name")
  echo "fuzzing $name for ${FUZZ_SECONDS:-20}s"
  if ! build/fuzz/fuzz/fuzz_$name -max_total_time="${FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 -seed="${FUZZ_SEED:-1}" \
       -artifact_prefix=build/fuzz/findings/$name- "$work" "${seeds[@]}" >build/fuzz/$name.log 2>&1; then
    echo "fuzz target $name failed:"; tail -40 build/fuzz/$name.log; status=1
  fi
done
exit $status
