#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it. Paths among the
# arguments (a --run script) are taken from the folder the script was called from.
# It installs what the window needs without a desktop too (tools/deps.sh); a first
# argument --xvfb runs the window on a virtual display of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
. "$root/tools/deps.sh"
# shellcheck disable=SC2086
zu_install_missing $ZU_BUILD_PACKAGES $ZU_RUN_PACKAGES
# A tree that exists keeps its own settings (tools/test.sh builds it with the tests).
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZU_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target tavrix4
# xvfb-run may not exist before the install above, so the script wraps itself here.
if [ "${1:-}" = "--xvfb" ]; then
  shift
  exec xvfb-run -a "$build/zupexmora/tavrix4" "$@"
fi
# The window where there is a display to show it on, else the headless application.
. "$root/tools/display.sh"
if [ $# -eq 0 ]; then
  reason="$(zu_headless_reason)"
  if [ -n "$reason" ]; then
    echo "$reason"
    set -- --cli
  fi
fi
exec "$build/zupexmora/tavrix4" "$@"
