#!/usr/bin/env bash
# Installs a built Debian package on a fresh, minimal Debian 12 system (a
# chroot made by debootstrap) the way a new user would, with
# `apt-get install ./file.deb`, then starts the program from its installed
# launcher entry as an ordinary user on a virtual X server and checks that
# the main window is shown. Needs root and Debian's package archive.
#
#   bash scripts/fresh-install-check.sh PACKAGE.deb [ROOT_DIR]
#
# ROOT_DIR (default: a new temporary folder) is made with debootstrap when it
# holds no system yet; give an existing one to reuse it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deb=$(readlink -f "$1")
root=${2:-$(mktemp -d /var/tmp/vantrel-fresh.XXXXXX)}
id=$(cd "$here" && source scripts/app-identity.sh && echo "$APP_ID")
[ "$(id -u)" = 0 ] || { echo "run as root"; exit 1; }
mkdir -p "$root"
chmod 755 "$root"  # the system's root folder; mktemp makes it private

if ! command -v debootstrap >/dev/null; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi
if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== debootstrap bookworm into $root"
  debootstrap --variant=minbase bookworm "$root" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log"; exit 1; }
fi

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" || true; done
}
trap cleanup EXIT
for m in proc sys dev dev/pts; do
  mount --bind "/$m" "$root/$m"
  mounted+=("$root/$m")
done
mount -t tmpfs tmpfs "$root/dev/shm" 2>/dev/null && mounted+=("$root/dev/shm") || true
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

echo "== apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -q
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./tmp/$(basename "$deb")" \
  >"$root/tmp/install.log" 2>&1 || { tail -40 "$root/tmp/install.log"; exit 1; }
tail -3 "$root/tmp/install.log"
in_root dpkg-query -W vantrel-search

# The tools that check the window, and a new ordinary user.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb x11-utils \
  >/dev/null
in_root id newuser >/dev/null 2>&1 || in_root useradd -m newuser
cp "$here/tests/desktop/check_launcher.sh" "$root/tmp/check_launcher.sh"
chmod 755 "$root/tmp/check_launcher.sh"

echo "== start from /usr/share/applications/$id.desktop as newuser"
in_root su newuser -s /bin/bash -c "cd && LANG=C.UTF-8 bash /tmp/check_launcher.sh --installed /usr $id"
echo "== the installed program started from its launcher entry and showed its main window"

# A project file opened the desktop way: the package's MIME type (the
# database updated by dpkg's trigger) and its launcher entry's Exec=%f send
# it to the program. gio (GLib) is what desktops use; xdg-open falls back to
# it when it finds no desktop environment. The MIME database and the
# desktop's file associations come from shared-mime-info and
# desktop-file-utils, which every desktop has (the package recommends them).
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  libglib2.0-bin shared-mime-info desktop-file-utils xdg-utils >/dev/null
# A whole project file, as the program writes one: the check fails if the
# program shows any message box about it.
cp "$here/tests/desktop/sample.vxp" "$root/home/newuser/sample.vxp"
in_root chown newuser: /home/newuser/sample.vxp
echo "== MIME type of ~/sample.vxp: $(in_root su newuser -s /bin/bash -c 'gio info -a standard::content-type ~/sample.vxp' | sed -n 's/.*content-type: //p')"
for opener in "gio open" xdg-open; do
  echo "== $opener ~/sample.vxp as newuser"
  in_root su newuser -s /bin/bash -c \
    "cd && LANG=C.UTF-8 bash /tmp/check_launcher.sh --open /usr $id '$opener' /home/newuser/sample.vxp"
done
echo "== a .vxp file opened by gio open and xdg-open started the program with it"
