#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and
# runs each for SECONDS, two at a time, then prints one line per target:
# executions, coverage and findings (crash, leak, timeout or out-of-memory
# inputs written during this run).
#
#   fuzz/run.sh SECONDS [TARGET...]
#
# Limits: 1024 MiB of memory, 10 s per input, inputs up to 1 MiB (16 KiB
# for the colour reductions, whose pictures stop at 64 x 64; 1 KiB for the
# command sequences, which stop at 64 actions). Seeds are
# written to fuzz/corpus/<target>; what the fuzzer learns goes to
# $BUILD/work/<target> and is kept from run to run; findings go to
# $BUILD/findings/<target>; logs to $BUILD/logs/<target>.log.
# BUILD is build-fuzz beside this folder unless LORVANE_FUZZ_BUILD says
# otherwise. Exits 1 when anything was found.
set -euo pipefail

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds="$1"
shift
fuzz_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$fuzz_dir")"
build="${LORVANE_FUZZ_BUILD:-$root/build-fuzz}"
jobs="${LORVANE_FUZZ_JOBS:-2}"
all_targets=(gif clipboard ani bmp icon reduction command)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

mkdir -p "$build/logs"
if ! { cmake -S "$fuzz_dir" -B "$build" -DCMAKE_CXX_COMPILER=clang++ &&
       cmake --build "$build" -j2; } >"$build/logs/build.log" 2>&1; then
  tail -n 30 "$build/logs/build.log" >&2
  echo "fuzz build failed (log: $build/logs/build.log)" >&2
  exit 2
fi
"$build/fuzz_corpus" "$fuzz_dir/corpus" >/dev/null

max_len() {
  case "$1" in
    reduction) echo 16384 ;;
    command) echo 1024 ;;
    *) echo 1048576 ;;
  esac
}

run_target() {
  local target="$1"
  local work="$build/work/$target" findings="$build/findings/$target"
  mkdir -p "$work" "$findings"
  local dirs=("$work" "$fuzz_dir/corpus/$target")
  [ -d "$fuzz_dir/regressions/$target" ] && dirs+=("$fuzz_dir/regressions/$target")
  touch "$build/logs/$target.start"
  # A finding ends the run early; the exit status is read from the log.
  # AddressSanitizer keeps freed blocks back (256 MiB by default) to catch
  # late uses; a smaller quarantine keeps the memory limit about the
  # program's own use.
  ASAN_OPTIONS="quarantine_size_mb=64:${ASAN_OPTIONS:-}" UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}" \
    "$build/${target}_fuzz" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=10 \
    -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="$findings/" \
    "${dirs[@]}" >"$build/logs/$target.log" 2>&1 || true
}

running=0
for target in "${targets[@]}"; do
  if [ ! -x "$build/${target}_fuzz" ]; then
    echo "unknown target: $target" >&2
    exit 2
  fi
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  execs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)"
  ft="$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)"
  found="$(find "$build/findings/$target" -type f -newer "$build/logs/$target.start" | wc -l)"
  printf '%-10s executions %10s  cov %5s  ft %6s  findings %d\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$found"
  if [ "$found" -gt 0 ]; then
    status=1
    find "$build/findings/$target" -type f -newer "$build/logs/$target.start" | sed 's/^/    /'
  fi
done
exit "$status"
