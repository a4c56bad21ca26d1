#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
# shellcheck disable=SC2086
zu_install_missing $ZU_BUILD_PACKAGES
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZU_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target tavrix4
# The window where there is a display to show it on, else the headless application.
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display (DISPLAY or WAYLAND_DISPLAY): running headless with --cli"
  set -- --cli
fi
exec ./build/release/zupexmora/tavrix4 "$@"
