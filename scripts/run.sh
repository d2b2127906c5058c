#!/usr/bin/env bash
# Installs what Velmor needs, builds it and starts it.
#   bash scripts/run.sh                 the mail program (needs a display)
#   bash scripts/run.sh ctl ARGS...     the command-line companion velmorctl
# Without a display the companion's help is shown instead of the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF >/dev/null
cmake --build build/release
if [ "${1:-}" = "ctl" ]; then
  shift
  exec build/release/tools/velmorctl/velmorctl "${@:---help}"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: showing the command-line companion instead (bash scripts/run.sh ctl ARGS)." >&2
  exec build/release/tools/velmorctl/velmorctl --help
fi
exec build/release/src/ui/app/velmor "$@"
