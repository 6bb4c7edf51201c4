#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping apt-get
# entirely when every one of them is already present.
set -euo pipefail
PKGS=(cmake g++ make pkg-config
      qt6-base-dev qt6-webengine-dev libcurl4-openssl-dev libsodium-dev libssl-dev
      libre2-dev nlohmann-json3-dev
      fonts-wqy-microhei qt6-qpa-plugins
      libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils
      clang libclang-rt-14-dev
      desktop-file-utils appstream dpkg-dev lintian xvfb x11-utils)
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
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
