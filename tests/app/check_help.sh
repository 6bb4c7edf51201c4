#!/usr/bin/env bash
# A program's --help and its manual page describe the same options, and
# -h and --version answer with status 0:
#   check_help.sh PROGRAM MANUAL_PAGE
# The options are the words starting with "--" in the help text and in the
# manual page's roff source (where a dash is written "\-").
set -uo pipefail
program=$1 manual=$2
fail() { echo "FAIL: $*"; exit 1; }
help=$("$program" --help) || fail "$program --help exits with $?"
short=$("$program" -h) || fail "$program -h exits with $?"
[ "$help" = "$short" ] || fail "-h and --help differ"
"$program" --version >/dev/null || fail "$program --version exits with $?"
in_help=$(grep -o -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u)
in_manual=$(sed 's/\\-/-/g' "$manual" | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
grep -q '^\.SH OPTIONS' "$manual" || fail "$manual has no OPTIONS section"
if [ "$in_help" != "$in_manual" ]; then
  echo "FAIL: --help and $manual name different options (< help, > manual):"
  diff <(echo "$in_help") <(echo "$in_manual")
  exit 1
fi
echo "$(basename "$program"): $(wc -l <<<"$in_help") options, the same in --help and the manual page"
