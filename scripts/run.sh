#!/usr/bin/env bash
# Installs what Velmor needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF >/dev/null
cmake --build build/release
exec build/release/tools/velmorctl/velmorctl "${@:---help}"
