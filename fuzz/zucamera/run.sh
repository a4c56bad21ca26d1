#!/usr/bin/env bash
# Builds the camera fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from its seeds.
# Usage: bash fuzz/zucamera/run.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
. tools/deps.sh
# shellcheck disable=SC2086
zu_install_missing $ZU_BUILD_PACKAGES $ZU_TEST_PACKAGES
targets="fuzz_mtp_deviceinfo fuzz_mtp_propdesc fuzz_mtp_objectinfo fuzz_mtp_value"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZU_SANITIZE=ON -DZU_BUILD_TESTS=OFF -DZU_BUILD_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
# shellcheck disable=SC2086
cmake --build build/fuzz --target $targets
for t in $targets; do
  corpus=build/fuzz/corpus/$t
  mkdir -p "$corpus"
  echo "fuzzing $t for ${seconds}s"
  "build/fuzz/fuzz/zucamera/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build/fuzz/$t-" \
    "$corpus" "fuzz/zucamera/seeds/$t"
done
