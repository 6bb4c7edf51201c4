#!/usr/bin/env bash
# Installs the Debian packages that are missing, skipping apt-get entirely
# when every one of them is already present.
#
#   setup.sh          what building and running the program need
#   setup.sh --tests  that, plus the test, benchmark, fuzz and packaging tools
set -euo pipefail
# Building (compiler, CMake, Qt, libcurl, libsodium, OpenSSL, RE2, the JSON
# library, the HTML5 parser, Qt D-Bus with Qt's base; dpkg-buildflags for Debian's hardening flags) and running (the X11
# platform plugin, a font with Chinese characters, Qt's own Chinese
# translations).
PKGS=(cmake g++ make pkg-config dpkg-dev
      qt6-base-dev qt6-webengine-dev libcurl4-openssl-dev libsodium-dev libssl-dev
      libre2-dev nlohmann-json3-dev libgumbo-dev libicu-dev
      fonts-wqy-microhei qt6-qpa-plugins qt6-translations-l10n)
if [ "${1:-}" = --tests ]; then
  PKGS+=(libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils
         clang libclang-rt-14-dev
         desktop-file-utils appstream shared-mime-info lintian xvfb x11-utils strace
         dbus-daemon libnss3-tools)
fi
missing=()
for p in "${PKGS[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != 'install ok installed' ]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
