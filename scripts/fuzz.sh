#!/bin/sh
# Builds the libFuzzer targets (preset "fuzz": clang, ASan+UBSan) and runs each for a
# bounded time. CI runs it short; by hand give a longer time.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default $QXA_FUZZ_SECONDS or 30 s,
#                                                       every target)
#
# Corpora grow in build/fuzz/corpus/<target>; crashes land in build/fuzz/crashes/.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-${QXA_FUZZ_SECONDS:-30}}
[ $# -gt 0 ] && shift
targets=${*:-"tlstream_fuzz tlarchive_fuzz tlcall_fuzz hinifile_fuzz hpefile_fuzz"}

cmake --preset fuzz >/dev/null
# shellcheck disable=SC2086
cmake --build build/fuzz -j2 --target $targets

status=0
for t in $targets; do
  corpus=build/fuzz/corpus/$t
  crashes=build/fuzz/crashes/$t
  mkdir -p "$corpus" "$crashes"
  seeds=
  if [ -z "$(ls -A "$corpus")" ]; then seeds=$corpus; fi
  echo "== $t for ${seconds}s"
  if ! TL_FUZZ_WRITE_SEEDS=$seeds "build/fuzz/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
       -artifact_prefix="$crashes/" -print_final_stats=1 "$corpus" 2>"build/fuzz/$t.log"; then
    echo "!! $t failed; see build/fuzz/$t.log and $crashes" >&2
    tail -40 "build/fuzz/$t.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|Done" "build/fuzz/$t.log" | tail -2
  fi
done
exit $status
