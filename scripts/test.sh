#!/usr/bin/env bash
# Builds everything and runs every test: natively (plain, ASan+UBSan, ThreadSanitizer,
# short fuzz runs), the Windows x86_64 build under wine64 (unit tests and end-to-end
# tests on an X display), and a compile-and-link check of the shipping i686 build.
# Set-up is included: the Debian packages and the cached cross-built dependencies.
#
#   scripts/test.sh            everything
#   QXA_TEST_STAGES="native win64" scripts/test.sh    a subset
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
stages=${QXA_TEST_STAGES:-"native asan tsan fuzz win64 win32"}
jobs=$(nproc)
declare -A results=()
failed_presets=()
overall=0

stage_enabled() { [[ " $stages " == *" $1 "* ]]; }
log() { printf '\n=== %s\n' "$*"; }

bash scripts/install_deps.sh
if stage_enabled win64 || stage_enabled win32; then
  bash scripts/build_cross_deps.sh
fi

run_ctest() {  # name preset [ctest args...]
  local name=$1 preset=$2; shift 2
  if ctest --test-dir "build/$preset" --output-on-failure -j"$jobs" "$@"; then
    results[$name]=ok
  else
    results[$name]=FAILED; overall=1
    failed_presets+=("$preset")
  fi
}

# The end of what each failed test printed, repeated after the summary: a long run's log may
# be cut in the middle, and the last lines of a hung or failed test say where it stopped.
print_failure_tails() {  # preset
  local dir="build/$1/Testing/Temporary" name
  [[ -f "$dir/LastTestsFailed.log" ]] || return 0
  while IFS=: read -r _ name; do
    printf '\n--- %s (%s), last lines of its output\n' "$name" "$1"
    awk -v t="$name" '$0 ~ ("Testing: " t "$") {on=1; next} on && /^<end of output>$/ {exit} on' \
      "$dir/LastTest.log" | tail -n 40
  done < "$dir/LastTestsFailed.log"
}

build() {  # preset [targets...]
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null
  if (($#)); then
    cmake --build "build/$preset" -j"$jobs" --target "$@"
  else
    cmake --build "build/$preset" -j"$jobs"
  fi
}

if stage_enabled native; then
  log "native build and unit tests"
  build native
  run_ctest native native
fi

if stage_enabled asan; then
  log "native unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  build native-asan
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest asan native-asan
fi

if stage_enabled tsan; then
  log "concurrency tests under ThreadSanitizer"
  # Only the suites with threads of their own: the rest adds build time and nothing to find.
  build native-tsan ferncast_tests tidelink_tests qxa_peer_tests
  TSAN_OPTIONS=halt_on_error=1 run_ctest tsan native-tsan -R "Concurrency|Thread|Lock|Cond|Semaphore|Pool|Event"
fi

if stage_enabled fuzz && [[ -x scripts/fuzz.sh ]]; then
  log "fuzz targets, short runs"
  if QXA_FUZZ_SECONDS=${QXA_FUZZ_SECONDS:-20} bash scripts/fuzz.sh; then results[fuzz]=ok; else results[fuzz]=FAILED; overall=1; fi
fi

if stage_enabled win64; then
  log "Windows x86_64 build, tests under wine64"
  build win64
  # shellcheck source=lib/wine_session.sh
  source scripts/lib/wine_session.sh
  wine_session_start "${QXA_WINEPREFIX:-/tmp/qxa-wine-test}"
  trap wine_session_stop EXIT
  run_ctest win64 win64 -j1
  wine_session_stop
  trap - EXIT
fi

if stage_enabled win32; then
  log "Windows i686 build (compile and link only: 32-bit Wine cannot run on this kernel)"
  if build win32 qxa_setup_net; then results[win32]=ok; else results[win32]=FAILED; overall=1; fi
fi

log "summary"
passed=0; failed=0
for k in "${!results[@]}"; do
  printf '  %-8s %s\n' "$k" "${results[$k]}"
  if [[ ${results[$k]} == ok ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "stages: $passed passed, $failed failed"
for preset in "${failed_presets[@]}"; do print_failure_tails "$preset"; done
exit $overall
