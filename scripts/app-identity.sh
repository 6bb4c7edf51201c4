# Sourced by the scripts that need the program's identity: sets APP_ID and
# APP_VERSION from base/AppIdentity.h as CMake wrote it from the top
# project() into the build folder ($BUILD_DIR, default build), configuring
# the build folder first when the header is not there yet.
header="${BUILD_DIR:-build}/generated/base/AppIdentity.h"
if [ ! -f "$header" ]; then
  cmake -S . -B "${BUILD_DIR:-build}" >/dev/null
fi
APP_ID=$(sed -n 's/.*kAppId\[\] = "\(.*\)";/\1/p' "$header")
APP_VERSION=$(sed -n 's/.*kAppVersion\[\] = "\(.*\)";/\1/p' "$header")
unset header
