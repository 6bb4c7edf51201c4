#!/usr/bin/env bash
# Draws the main window headless, with a table of results, into
# desktop/screenshots/main-window.png (the README's screenshot). Run it
# again whenever the window changes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export BUILD_DIR=${BUILD_DIR:-build}
bash scripts/build.sh -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
mkdir -p desktop/screenshots
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
  XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  "$BUILD_DIR/desktop/vantrel_screenshot" desktop/screenshots/main-window.png
echo "wrote desktop/screenshots/main-window.png"
