#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   ./test.sh             Release build in build/
#   ./test.sh --sanitize  AddressSanitizer + UBSan build in build-sanitize/
set -euo pipefail
LORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$LORVANE_ROOT/tools/setup.sh"

build_dir="$LORVANE_ROOT/build"
extra=()
smoke=1
if [ "${1:-}" = "--sanitize" ]; then
  build_dir="$LORVANE_ROOT/build-sanitize"
  smoke=0
  extra=(-DLORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  export LSAN_OPTIONS="suppressions=$LORVANE_ROOT/tools/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
fi

lorvane_install_packages
lorvane_build "$build_dir" "${extra[@]}"
cd "$build_dir"
ctest --output-on-failure -j2
# A short fuzzing run of every reader (already sanitized, so once is
# enough); skipped without clang's libFuzzer.
if [ "$smoke" = 1 ]; then
  "$LORVANE_ROOT/fuzz/smoke.sh" 30
fi
