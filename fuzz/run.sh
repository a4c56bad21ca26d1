#!/usr/bin/env bash
# Builds the fuzz targets of one or more libraries with clang (libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) in one tree, only those targets and what they link, and
# runs each for a bounded time from its seeds. Each fuzzer is one process: as many run at
# once as there are cores, at most 4 (ZU_FUZZ_JOBS sets it), each reporting when it ends.
# The targets are the folders of fuzz/<library>/seeds; fuzz/<library>/<target>.dict,
# when present, is a target's dictionary.
# Usage: bash fuzz/run.sh <library> [seconds per target, default 60]
#        bash fuzz/run.sh <library>=<seconds> ...
# ZU_UNITY=ON compiles the sources in batches (faster from an empty folder; CI's way).
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || { echo "usage: fuzz/run.sh <library> [seconds] | <library>=<seconds> ..." >&2; exit 2; }
[[ $1 == *=* ]] || set -- "$1=${2:-60}"
. tools/deps.sh
# shellcheck disable=SC2086
zu_install_missing $ZU_BUILD_PACKAGES $ZU_TEST_PACKAGES
zu_compiler_cache
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

runs=()  # "library target seconds"
targets=()
for spec in "$@"; do
  lib=${spec%%=*}
  seconds=${spec#*=}
  for t in $(cd "fuzz/$lib/seeds" && ls -d -- */ | tr -d /); do
    runs+=("$lib $t $seconds")
    targets+=("$t")
  done
done

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZU_SANITIZE=ON -DZU_BUILD_TESTS=OFF -DZU_BUILD_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  "-DZU_UNITY=${ZU_UNITY:-OFF}" \
  "${ZU_COMPILER_CACHE[@]}" >/dev/null
cmake --build build/fuzz --target "${targets[@]}"

jobs=${ZU_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -le 4 ] || jobs=4
mkdir -p build/fuzz/logs

# One target's run; its whole output is printed at once when it ends.
fuzz_one() {
  local lib=$1 t=$2 seconds=$3 corpus=build/fuzz/corpus/$2 log=build/fuzz/logs/$2.txt status=0
  local dict=()
  mkdir -p "$corpus"
  [ -f "fuzz/$lib/$t.dict" ] && dict=(-dict="fuzz/$lib/$t.dict")
  "build/fuzz/fuzz/$lib/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="build/fuzz/$t-" "$corpus" "fuzz/$lib/seeds/$t" >"$log" 2>&1 || status=$?
  {
    flock 9
    echo "fuzzing $t for ${seconds}s"
    cat "$log"
    [ "$status" -eq 0 ] || echo "fuzz target $t failed (exit $status)"
  } 9>build/fuzz/logs/.lock
  return "$status"
}

failed=0
running=0
for r in "${runs[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  # shellcheck disable=SC2086
  fuzz_one $r &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
