#!/usr/bin/env bash
# Starts the program the way a desktop does from its installed launcher
# entry, on a virtual X server (Xvfb): the main window must appear, mapped,
# with its caption, size, window class and icon, within a minute.
#
#   check_launcher.sh BUILD_DIR APP_ID
#       installs the build into a private folder and starts it there, with a
#       new user's empty home folder
#   check_launcher.sh --installed PREFIX APP_ID
#       starts an installed program (PREFIX /usr for a package) as the
#       calling user (used by scripts/fresh-install-check.sh)
#   check_launcher.sh --open PREFIX APP_ID OPENER FILE
#       as --installed, but the desktop's opener (gio open, xdg-open) opens
#       FILE: the program must start with FILE and show its window
set -uo pipefail

# The program's windows on show: `main` those that stand for no other,
# `boxes` those that do (message boxes). Qt also makes an unmapped 1 x 1
# leader window with the same name.
shown_windows() {
  local candidate
  for candidate in $(xwininfo -root -tree 2>/dev/null | grep -F '"Vantrel信息搜索"' | awk '{print $1}'); do
    grep -q 'Map State: IsViewable' <<<"$(xwininfo -id "$candidate")" || continue
    if grep -q 'window id' <<<"$(xprop -id "$candidate" WM_TRANSIENT_FOR)"; then
      [ "$1" = boxes ] && echo "$candidate"
    else
      [ "$1" = main ] && echo "$candidate"
    fi
  done
}

# On the virtual X server: starts the entry's command, waits for its main
# window and checks it.
session() {
  local log=$stage/program.log
  # shellcheck disable=SC2086
  $command >"$log" 2>&1 &
  local pid=$!
  # An opener hands the file over and ends; the program runs on its own.
  local opener=$pid
  local window="" candidate
  for _ in $(seq 1 600); do
    for candidate in $(shown_windows main); do window=$candidate; done
    [ -n "$window" ] && break
    [ -n "$open_file" ] || kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  local status=0
  if [ -n "$open_file" ]; then
    pid=""
    # Only a program of this run: it carries this run's private runtime
    # folder in its environment, handed down by the opener.
    local proc
    for proc in /proc/[0-9]*; do
      [ "$(cat "$proc/comm" 2>/dev/null)" = vantrel ] || continue
      grep -qxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" <<<"$(tr '\0' '\n' <"$proc/environ" 2>/dev/null)" &&
        pid=${proc#/proc/}
    done
    local args=""
    [ -n "$pid" ] && args=$(tr '\0' '\n' <"/proc/$pid/cmdline")
    if [ -z "$pid" ] || ! grep -qxF "$open_file" <<<"$args"; then
      echo "FAIL: '$command' started no vantrel with $open_file"
      status=1
    else
      echo "opened by '$command': $(tr '\0' ' ' <"/proc/$pid/cmdline")"
    fi
  fi
  # A message box (an error about the file, say) is a window of the same
  # caption that stands for another: watch for one for two seconds.
  if [ -n "$window" ]; then
    local box=""
    for _ in $(seq 1 20); do
      for candidate in $(shown_windows boxes); do box=$candidate; done
      [ -n "$box" ] && break
      sleep 0.1
    done
    if [ -n "$box" ]; then
      echo "FAIL: the program showed a message box:"
      xwininfo -id "$box" | sed -n 's/^ *\(Width\|Height\):/  &/p'
      cat "$log"
      status=1
    fi
  fi
  if [ -z "$window" ]; then
    echo "FAIL: no window 'Vantrel信息搜索' was shown"
    cat "$log"
    status=1
  else
    local info class
    info=$(xwininfo -id "$window")
    class=$(xprop -id "$window" WM_CLASS)
    echo "$info"
    echo "$class"
    if ! grep -q 'Width: 707$' <<<"$info" || ! grep -q 'Height: 517$' <<<"$info"; then
      echo "FAIL: the main window is not 707 x 517"
      status=1
    fi
    grep -qF "\"$wm_class\"" <<<"$class" || { echo "FAIL: WM_CLASS does not hold '$wm_class'"; status=1; }
    # The window carries the program's icon.
    grep -q 'Icon (48 x 48)' <<<"$(xprop -id "$window" _NET_WM_ICON)" || { echo "FAIL: the window has no 48 x 48 icon"; status=1; }
  fi
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait "$opener" 2>/dev/null
  return $status
}

# Runs the session on a virtual X server of its own. Xvfb picks a free
# display number itself and reports it once it accepts clients.
on_virtual_screen() {
  local number_file=$stage/xvfb-display
  rm -f "$number_file"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" 2>"$stage/xvfb.log" &
  local xvfb=$!
  for _ in $(seq 1 100); do
    [ -s "$number_file" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$number_file" ]; then
    echo "FAIL: Xvfb did not start"
    cat "$stage/xvfb.log"
    kill "$xvfb" 2>/dev/null
    return 1
  fi
  export DISPLAY=:$(head -1 "$number_file")
  session
  local status=$?
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  return $status
}

open_file=""
if [ "${1:-}" = --installed ] || [ "${1:-}" = --open ]; then
  [ "$1" = --open ] && open_file=$5
  opener=${4:-}
  prefix=$2 id=$3
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
else
  build=$1 id=$2
  stage=$build/test-launcher
  rm -rf "$stage" && mkdir -p "$stage"
  prefix=$stage/usr
  cmake --install "$build" --prefix "$prefix" >"$stage/install.log" 2>&1 || { cat "$stage/install.log"; exit 1; }
  # A new user's empty folders.
  export HOME=$stage/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
fi

entry=$prefix/share/applications/$id.desktop
[ -f "$entry" ] || { echo "FAIL: no launcher entry at $entry"; exit 1; }
# The Exec line without field codes, as a launcher runs it with no files.
command=$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[fFuUdDnNickvm]//g')
[ -n "$open_file" ] && command="$opener $open_file"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")

# The installed program first on the path, and a private runtime folder.
export XDG_RUNTIME_DIR=$stage/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export PATH=$prefix/bin:$PATH
export XDG_DATA_DIRS=$prefix/share:/usr/share
export QT_QPA_PLATFORM=xcb
# Under AddressSanitizer: the X11 keyboard library hands strndup() atom names
# that are not NUL-terminated, which is legal (strndup reads at most n
# bytes) but which strict string checks report as an overflow.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS=$ASAN_OPTIONS:strict_string_checks=0; fi
unset DISPLAY WAYLAND_DISPLAY

on_virtual_screen
