#!/usr/bin/env bash
# Runs every image reader fuzzer for SECONDS on a copy of its seeds; fails when
# one of them finds a crash, a leak, undefined behaviour or a hang.
#   run-fuzzers.sh BUILD_DIR SECONDS
set -uo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
seeds=$(cd "$(dirname "$0")/seeds" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
for name in bmp gif jpeg pcx targa load; do
  binary="$build/fuzz_$name"
  if [ ! -x "$binary" ]; then
    echo "missing $binary" >&2
    failed=1
    continue
  fi
  corpus="$work/$name"
  mkdir -p "$corpus" "$work/artifacts-$name"
  if [ "$name" = load ]; then
    cp "$seeds"/*/* "$corpus"/
  else
    cp "$seeds/$name"/* "$corpus"/
  fi
  echo "== fuzz_$name for ${seconds}s"
  if ! "$binary" "$corpus" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -artifact_prefix="$work/artifacts-$name/" -print_final_stats=1 >"$work/$name.log" 2>&1; then
    failed=1
    echo "fuzz_$name found a problem:" >&2
    tail -60 "$work/$name.log" >&2
    for artifact in "$work/artifacts-$name"/*; do
      [ -e "$artifact" ] && echo "input: $(basename "$artifact") $(xxd -l 64 -p "$artifact" | tr -d '\n')" >&2
    done
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/$name.log" | tr '\n' ' '
    echo
  fi
done
exit $failed
