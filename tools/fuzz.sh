#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (under AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from its seed
# corpus. Any crash, sanitizer report, leak, assertion or hang fails the run.
# Every folder of fuzz/corpus is a target of that name; fuzz/<target>.dict, when
# present, is its dictionary. ZU_FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${ZU_FUZZ_SECONDS:-20}
build=build/fuzz
targets=$(cd fuzz/corpus && ls -d -- */ | tr -d /)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DZU_SANITIZE=ON -DZU_BUILD_FUZZ=ON -DZU_BUILD_TESTS=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets >"$build/build.log" || {
  cat "$build/build.log"
  exit 1
}

for t in $targets; do
  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  work="$build/corpus/$t"
  mkdir -p "$work" "$build/artifacts"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  echo "fuzzing $t for ${seconds}s"
  set +e
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 \
    "${dict[@]}" -artifact_prefix="$build/artifacts/$t-" -print_final_stats=1 \
    "$work" "fuzz/corpus/$t" 2>&1 | tail -n 15
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    echo "fuzz target $t failed (exit $status); inputs in $build/artifacts" >&2
    exit 1
  fi
done
