#!/usr/bin/env bash
# Builds one library's fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from its seeds.
# The targets are the folders of fuzz/<library>/seeds; fuzz/<library>/<target>.dict,
# when present, is a target's dictionary.
# Usage: bash fuzz/run.sh <library> [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
lib=${1:?usage: fuzz/run.sh <library> [seconds]}
seconds=${2:-60}
. tools/deps.sh
# shellcheck disable=SC2086
zu_install_missing $ZU_BUILD_PACKAGES $ZU_TEST_PACKAGES
targets=$(cd "fuzz/$lib/seeds" && ls -d -- */ | tr -d /)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZU_SANITIZE=ON -DZU_BUILD_TESTS=OFF -DZU_BUILD_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
# shellcheck disable=SC2086
cmake --build build/fuzz --target $targets
for t in $targets; do
  corpus=build/fuzz/corpus/$t
  mkdir -p "$corpus"
  dict=()
  [ -f "fuzz/$lib/$t.dict" ] && dict=(-dict="fuzz/$lib/$t.dict")
  echo "fuzzing $t for ${seconds}s"
  "build/fuzz/fuzz/$lib/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="build/fuzz/$t-" "$corpus" "fuzz/$lib/seeds/$t"
done
