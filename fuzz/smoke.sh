#!/usr/bin/env bash
# A short fuzzing run of every target for the test suite (run.sh's list,
# the command sequences included): SECONDS each (default 30), two at a
# time, through run.sh. Skips quietly, with success,
# when clang++ or its libFuzzer runtime is missing.
set -euo pipefail
seconds="${1:-30}"
fuzz_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz smoke: skipped (no clang++)"
  exit 0
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  echo "fuzz smoke: skipped (clang++ has no libFuzzer runtime)"
  exit 0
fi

echo "fuzz smoke: ${seconds} s per target"
"$fuzz_dir/run.sh" "$seconds"
