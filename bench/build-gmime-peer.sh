#!/usr/bin/env bash
# Builds the GMime 3 peer of bench_parse_mbox next to the benchmark binaries
# (build/bench/bench/gmime_peer). Needs libgmime-3.0-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/bench/bench/gmime_peer}
mkdir -p "$(dirname "$out")"
# shellcheck disable=SC2046
cc -O2 -Wall -o "$out" bench/gmime_peer.c $(pkg-config --cflags --libs gmime-3.0)
echo "built $out"
