#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor:
#   ./run.sh [FILE]      opens FILE when one is given
set -euo pipefail
LORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$LORVANE_ROOT/tools/setup.sh"

lorvane_install_packages
lorvane_build "$LORVANE_ROOT/build" -DLORVANE_BUILD_TESTS=OFF

# The editor is a desktop program: without a display it cannot open its
# window.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: the editor is built, but there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it on a desktop, or under a virtual X server:  xvfb-run -a ./run.sh [FILE]" >&2
  exit 1
fi
exec "$LORVANE_ROOT/build/app/lorvane" "$@"
