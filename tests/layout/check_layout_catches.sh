#!/usr/bin/env bash
# The layout check on a copy of the checkout's product folders: it passes as
# they are, and fails, naming the fault, on each planted one:
#   an angle-bracket include of app/ from a library below it;
#   a header in a subfolder that has no target of its own;
#   an include in the screenshot program of a library it does not link;
#   an include that names its file through a macro;
#   a link that the table of links does not allow.
#   check_layout_catches.sh SOURCE_DIR LAYOUT_FILE
set -euo pipefail
src=$1
layout=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  (cd "$src" && tar cf - --exclude='./build*' --exclude=./.git \
      base search common project tips widgets browse app cli desktop scripts CONTRIBUTING.md) |
    (cd "$work/tree" && tar xf -)
  cp "$layout" "$work/layout.cmake"
}

check() {  # check NAME EXPECTED-TEXT: the check must fail and say the text
  local name=$1 expected=$2
  if cmake -DSOURCE_DIR="$work/tree" -DLAYOUT="$work/layout.cmake" \
       -P "$work/tree/scripts/check_layout.cmake" >"$work/out" 2>&1; then
    echo "FAIL $name: the check passed"; cat "$work/out"; exit 1
  fi
  # CMake folds long messages: compare with every run of blanks as one.
  if ! tr -s ' \n' '  ' <"$work/out" | grep -qF -- "$expected"; then
    echo "FAIL $name: the check did not say \"$expected\""; cat "$work/out"; exit 1
  fi
  echo "ok   $name"
}

fresh
cmake -DSOURCE_DIR="$work/tree" -DLAYOUT="$work/layout.cmake" -P "$work/tree/scripts/check_layout.cmake"
echo "ok   the checkout as it is"

fresh
echo '#include <app/TFormMain.h>' >>"$work/tree/widgets/TDialogs.cpp"
check "angle-bracket include" "widgets/TDialogs.cpp: includes app/TFormMain.h of vantrel_app, which vantrel_widgets does not link"

fresh
mkdir -p "$work/tree/search/detail"
printf '#pragma once\n#include "widgets/TDialogs.h"\n' >"$work/tree/search/detail/Planted.h"
check "subfolder without a target" "search/detail/Planted.h: includes widgets/TDialogs.h of vantrel_widgets, which vantrel_search does not link"

fresh
sed -i '1i #include "cli/HarvestCommand.h"' "$work/tree/desktop/screenshot/main.cpp"
check "screenshot program" "desktop/screenshot/main.cpp: includes cli/HarvestCommand.h of vantrel_cli, which vantrel_screenshot does not link"

fresh
printf '#define PLANTED_HEADER "app/TFormMain.h"\n#include PLANTED_HEADER\n' >>"$work/tree/base/Text.cpp"
check "include through a macro" "base/Text.cpp: \"#include PLANTED_HEADER\" names its file through a macro"

fresh
sed -i 's/^set(LINKS_vantrel_base "")/set(LINKS_vantrel_base "vantrel_app")/' "$work/layout.cmake"
check "link beyond the table" "vantrel_base links vantrel_app, which scripts/layout-links.txt does not allow"

fresh
sed -i 's/^vantrel_cli .*/& vantrel_widgets/' "$work/tree/scripts/layout-links.txt"
check "map out of date" "CONTRIBUTING.md: the list of links is not the table's"
