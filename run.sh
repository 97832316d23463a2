#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
LORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$LORVANE_ROOT/tools/setup.sh"

lorvane_install_packages
lorvane_build "$LORVANE_ROOT/build" -DLORVANE_BUILD_TESTS=OFF
# Until the editor exists, the program is the command line; alone it shows its help.
exec "$LORVANE_ROOT/build/cli/lorvane-cli" "${@:-help}"
