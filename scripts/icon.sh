#!/usr/bin/env bash
# Renders the 48 x 48 PNG icon from the SVG icon (desktop/icons/). Run it
# after changing the SVG; both files are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v rsvg-convert >/dev/null; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends librsvg2-bin
fi
source scripts/app-identity.sh
rsvg-convert -w 48 -h 48 "desktop/icons/$APP_ID.svg" -o "desktop/icons/$APP_ID.png"
echo "wrote desktop/icons/$APP_ID.png"
