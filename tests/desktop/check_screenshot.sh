#!/usr/bin/env bash
# Runs the screenshot program and checks that it wrote a PNG picture of the
# whole main window: 707 pixels wide and at least 517 high (headless font
# metrics can make the layout a pixel taller).
#
#   check_screenshot.sh PROGRAM OUT.png
set -uo pipefail
rm -f "$2"
"$1" "$2" || { echo "FAIL: the screenshot program failed"; exit 1; }
header=$(head -c 24 "$2" | od -An -tx1 | tr -d ' \n')
[ "${header:0:16}" = 89504e470d0a1a0a ] || { echo "FAIL: $2 is not a PNG picture"; exit 1; }
width=$((16#${header:32:8})) height=$((16#${header:40:8}))
size=${width}x$height
if [ "$width" != 707 ] || [ "$height" -lt 517 ] || [ "$height" -gt 530 ]; then
  echo "FAIL: the picture is $size, not the main window's 707 x 517"
  exit 1
fi
echo "screenshot OK: $size"
