#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
# shellcheck disable=SC2086
zu_install_missing $ZU_BUILD_PACKAGES
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZU_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target tavrix4
# Until the window exists, a plain run is the headless tray application.
[ $# -gt 0 ] || set -- --cli
exec ./build/release/zupexmora/tavrix4 "$@"
