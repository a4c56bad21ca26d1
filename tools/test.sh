#!/usr/bin/env bash
# Installs what is missing, builds every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them all; builds the optimised tree with
# the benchmarks; runs the fuzz targets for a short time.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
# shellcheck disable=SC2086
zu_install_missing $ZU_BUILD_PACKAGES $ZU_TEST_PACKAGES
zu_compiler_cache
# A comma-decimal locale, so tests can show that number texts ignore the locale.
locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$' || localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The embedded interpreter's own blocks that it keeps past finalising.
export LSAN_OPTIONS=suppressions=$PWD/zupexmora/tests/python_embed.supp

# The sanitizer and fuzz trees compile their sources in batches (ZU_UNITY in
# CMakeLists.txt), a third of their compile time; the optimised tree below compiles
# every file on its own, so a missing #include still fails there.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZU_SANITIZE=ON -DZU_UNITY=ON "${ZU_COMPILER_CACHE[@]}" >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 300

# The threaded suites once more under ThreadSanitizer; one per line, so additions merge cleanly.
tsan_list=(
  MemoryTest
  StringShareTest
  ChannelTest
  ChannelDeadlockTest
  ThreadSlotTest
  ContextTest
  ContextRestartTest
  LogTest
  RecordTest
  ResourceTest
  ResourceShutdownTest
  FileResourceTest
  ImageResourceTest
  ReduceTest
  CachedImageTest
  ThreadTest
  SignalTest
  MsgNodeTest
  MsgSocketTest
  MsgThreadTest
  MsgDeadlockTest
  CameraContextTest
  PhotoFileTest
  MtpContextTest
  MtpDeviceTest
  MtpObjectTest
  TransportLatchTest
  TransportThreadTest
  LogicTest
  ImageThreadTest
  ImageCacheTest
  FrameDecoderTest
  TransportManagerTest
  TransportUsbCameraTest
  TransportUsbDetectTest
  CameraServerTest
  CameraServerGridTest
  CameraServerPhotoTest
  CameraSelectionTest
  CameraHandlerTest
  AppCamerasTest
  UsbStart/AppUsbTest
  PythonThreadTest
  BarcodeServiceTest
)
tsan_suites="^($(IFS='|'; echo "${tsan_list[*]}"))\$"
# The tree compiles only the test files of these suites, and so neither the window
# library nor the program, which none of them runs.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZU_TSAN=ON -DZU_UNITY=ON "-DZU_TEST_SUITES=$(IFS=';'; echo "${tsan_list[*]}")" \
  "${ZU_COMPILER_CACHE[@]}" >/dev/null
cmake --build build/tsan -j "$jobs" --target zucore_tests zuimage_tests zucamera_tests zupexmora_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp ctest --test-dir build/tsan -j "$jobs" --output-on-failure \
  --timeout 300 -R "$tsan_suites"

# The optimised tree with the benchmarks (bench/README.md) must build as well: g++
# warns differently at -O3. The benchmarks only time things, so they are not run; the
# tests run in the trees above, and compiling them once more at -O3 was most of this
# step's time. Not compiled in batches: this is the tree that compiles each library
# source on its own.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZU_BUILD_TESTS=OFF -DZU_BUILD_BENCH=ON -DZU_UNITY=OFF \
  "${ZU_COMPILER_CACHE[@]}" >/dev/null
cmake --build build/release -j "$jobs"

# The parsers of outside data under libFuzzer, each for a short bounded time that keeps
# the whole run within CI's budget; fuzz/README.md has the longer runs. One build of
# the four libraries' targets, the fuzzers side by side.
ZU_UNITY=ON bash fuzz/run.sh zucamera=12 zucore=10 zuimage=10 zupexmora=10
