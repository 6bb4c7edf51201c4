#!/usr/bin/env bash
# The program's profile tools, run as a user would: no window (no display at
# all), output on standard output, exit status 0 or 2 with a message.
#   check_profile_tools.sh VANTREL SOURCE_DIR FIXTURES_DIR(may be empty)
set -uo pipefail
prog=$1 src=$2 fixtures=${3:-}
fail() { echo "FAIL: $*"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

out=$("$prog" --list-sites) || fail "--list-sites exited $?"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 9 ] || fail "--list-sites: $out"
grep -qx $'2128\thttps://tieba.baidu.com (百度贴吧 今日帖子)' <<<"$out" || fail "--list-sites: $out"

err=$("$prog" --scan-page /nonexistent.html --site 2128 2>&1 >/dev/null); status=$?
[ "$status" -eq 2 ] || fail "unreadable file: exit $status"
[ "$err" = "vantrel: /nonexistent.html: cannot be read" ] || fail "unreadable file: $err"
"$prog" --scan-page /nonexistent.html --site 77 2>/dev/null; [ $? -eq 2 ] || fail "unknown code"

if [ -z "$fixtures" ]; then
  echo "real result pages not found; page checks skipped"
  exit 0
fi
for page in baidu_1:2127 baidu_2:2127 baidu_3:2127 tieba_1:2128 so_1:2129 so_2:2129 so_3:2129 so_4:2129 so_5:2129 so_6:2129 sogou_1:2130; do
  name=${page%%:*} code=${page##*:}
  "$prog" --scan-page "$fixtures/real/$name.html" --site "$code" |
    diff - "$src/tests/search/fixtures/present-day/$name.links" || fail "--scan-page $name"
done
[ "$("$prog" --redirect-page "$fixtures/real/baidulink_1.html" --site 2127)" = \
  "http://bbs.3dmgame.com/thread-1013289-1-1.html" ] || fail "--redirect-page"
echo "profile tools: all checks passed"
