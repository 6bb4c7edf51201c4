#!/usr/bin/env bash
# Draws the program's windows headless into desktop/screenshots/: the main
# window with a table of results (the README's screenshot), the settings
# tab, the browse window, the About box, the main window with a dark palette
# and at 200 % scaling. Run it again whenever a window changes.
set -euo pipefail
cd "$(dirname "$0")/.."
# The build folder keeps its options (the test command's build stays whole).
bash scripts/setup.sh --tests
export BUILD_DIR=${BUILD_DIR:-build}
bash scripts/build.sh
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
out=desktop/screenshots
mkdir -p "$out"
# Runs the screenshot program headless with private per-user folders;
# arguments of the form NAME=VALUE set further variables.
draw() {
  env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu "$@" \
    >"$home/log" 2>&1 || { cat "$home/log"; echo "drawing failed: $*"; exit 1; }
}
program=$BUILD_DIR/desktop/vantrel_screenshot
draw "$program" "$out/main-window.png" main
draw "$program" "$out/settings-tab.png" settings
draw "$program" "$out/browse-window.png" browse
draw "$program" "$out/about-box.png" about
draw "$program" "$out/dark-palette.png" dark
# 200 %: a 2560 x 1600 screen, 1280 x 800 logical pixels.
cat >"$home/hidpi.json" <<'JSON'
{ "screens": [ { "name": "hidpi", "x": 0, "y": 0, "width": 2560, "height": 1600,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
draw QT_SCALE_FACTOR=2 QT_QPA_PLATFORM="offscreen:configfile=$home/hidpi.json" "$program" "$out/scale-2.png" main
echo "wrote $out/{main-window,settings-tab,browse-window,about-box,dark-palette,scale-2}.png"
