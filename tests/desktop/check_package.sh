#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it: its fields,
# that it holds exactly the program's files, that every shared library the
# program links comes from a package it depends on, that the run-time
# packages are named, that the file type is known, that the program is
# hardened, that lintian (pedantic, with informational tags) shows no tag at
# all, and that apt would install it here.
#
#   check_package.sh BUILD_DIR APP_ID VERSION [HARDENED]
#
# HARDENED is OFF for a sanitizer build, which is built without the hardening
# flags: its package is checked for everything else.
set -uo pipefail
# Under pipefail, `producer | grep -q` fails at random: grep leaves at its
# first match, and a producer still writing gets SIGPIPE. Output is matched
# from a here-string instead.
build=$1 id=$2 version=$3 hardened=${4:-ON}
out=$build/test-package
rm -rf "$out" && mkdir -p "$out"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb in $out"; exit 1; }
deb=${debs[0]}
failed=0
fail() { echo "FAIL: $*"; failed=1; }

echo "== dpkg-deb --info"
dpkg-deb --info "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vantrel-search ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = net ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
grep -q 'Vantrel信息搜索' <<<"$(field Description)" || fail "Description does not name the program"

# Package names of the Depends field, without versions or alternatives.
depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | sed '/^$/d' | sort -u)
for pkg in libqt6widgets6 libqt6webenginewidgets6 libqt6webenginecore6-bin \
           libcurl4 libsodium23 qt6-qpa-plugins qt6-translations-l10n; do
  grep -qx "$pkg" <<<"$depends" || fail "Depends does not name $pkg"
done
# Either font with Chinese characters will do.
grep -qF 'fonts-noto-cjk | fonts-wqy-microhei' <<<"$(field Depends)" || fail "Depends does not accept either CJK font"

echo "== dpkg-deb --contents"
dpkg-deb --contents "$deb"
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
expected=$(printf '%s\n' \
  ./usr/bin/vantrel \
  ./usr/bin/vantrel-harvest \
  ./usr/lib/vantrel/modules/vantrel-browse.so \
  "./usr/share/applications/$id.desktop" \
  "./usr/share/metainfo/$id.metainfo.xml" \
  "./usr/share/mime/packages/$id.xml" \
  "./usr/share/icons/hicolor/scalable/apps/$id.svg" \
  "./usr/share/icons/hicolor/48x48/apps/$id.png" \
  ./usr/share/man/man1/vantrel-harvest.1.gz \
  ./usr/share/man/man1/vantrel.1.gz \
  ./usr/share/vantrel-search/profiles/present-day-profiles.json \
  ./usr/share/doc/vantrel-search/changelog.gz \
  ./usr/share/doc/vantrel-search/copyright | sort)
if [ "$files" != "$expected" ]; then
  fail "the package's files differ from the expected ones:"
  diff <(echo "$expected") <(echo "$files")
fi
contents=$(dpkg-deb --contents "$deb")
grep -q '^-rwxr-xr-x root/root .* \./usr/bin/vantrel$' <<<"$contents" ||
  fail "usr/bin/vantrel is not an executable owned by root"

# The unpacked files: the launcher entry and the AppStream data validate,
# the entry starts a program and shows an icon that the package holds.
root=$out/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"
exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root/usr/share/applications/$id.desktop")
[ -x "$root/usr/bin/$exec_cmd" ] || fail "Exec=$exec_cmd is not a program of the package"
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/$id.desktop")
[ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "Icon=$icon is not in the package"
[ "$(head -c 24 "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" | od -An -tx1 -j16 | tr -d ' \n')" = \
  "0000003000000030" ] || fail "the PNG icon is not 48 x 48"

# The shared MIME database built from the package's type (and the system's
# own types) names a .vxp file, and an XML file with a <Project> root under
# another name, application/x-vantrel-project; the launcher entry opens it.
mime=$out/mime-data
mkdir -p "$mime/mime/packages" && cp /usr/share/mime/packages/freedesktop.org.xml "$root/usr/share/mime/packages/$id.xml" "$mime/mime/packages/"
update-mime-database "$mime/mime" || fail "update-mime-database"
printf '<?xml version="1.0" encoding="utf-8"?>\n<Project>\n  <ActiveLang value="chs"/>\n</Project>\n' >"$out/p.vxp"
cp "$out/p.vxp" "$out/project-without-extension"
printf 'plain text\n' >"$out/other.vxp.txt"
content_type() { XDG_DATA_HOME=$mime XDG_DATA_DIRS=$mime gio info -a standard::content-type "$1" | sed -n 's/.*standard::content-type: //p'; }
for f in p.vxp project-without-extension; do
  [ "$(content_type "$out/$f")" = application/x-vantrel-project ] || fail "$f is '$(content_type "$out/$f")'"
done
[ "$(content_type "$out/other.vxp.txt")" = text/plain ] || fail "other.vxp.txt is '$(content_type "$out/other.vxp.txt")'"
grep -qx 'MimeType=application/x-vantrel-project;' "$root/usr/share/applications/$id.desktop" || fail "the launcher entry names no MimeType"
grep -qx 'Exec=vantrel %f' "$root/usr/share/applications/$id.desktop" || fail "the launcher entry's Exec takes no file"

# The program is built with Debian's hardening: bound relocations, fortified
# calls, stack protector.
if [ "$hardened" = ON ]; then
  dynamic=$(readelf -d "$root/usr/bin/vantrel")
  symbols=$(readelf -sW --dyn-syms "$root/usr/bin/vantrel")
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "the program is not linked with -z now"
  grep -q 'GNU_RELRO' <<<"$(readelf -lW "$root/usr/bin/vantrel")" || fail "the program has no read-only relocations"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector in the program"
  grep -q '__[a-z0-9_]*_chk@' <<<"$symbols" || fail "no fortified call in the program"
fi

# Every shared library the program and its browser module link directly is
# provided by a package that the Depends field names.
while read -r lib; do
  path=$(ldconfig -p | awk -v l="$lib" '$1 == l {print $NF; exit}')
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1)
  if [ -z "$owner" ]; then
    fail "no installed package provides $lib"
  elif ! grep -qx "$owner" <<<"$depends"; then
    fail "$lib comes from $owner, which Depends does not name"
  fi
done < <(readelf -d "$root/usr/bin/vantrel" "$root/usr/lib/vantrel/modules/vantrel-browse.so" |
           sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)

# The browser engine is loaded with the module on the first browse opening,
# never with the program.
if grep -q 'NEEDED.*WebEngine' <<<"$(readelf -d "$root/usr/bin/vantrel")"; then
  fail "usr/bin/vantrel links the browser engine"
fi

echo "== lintian --pedantic -I"
lint=$(lintian --pedantic -I "$deb" 2>&1 | grep -v 'running with root privileges')
[ "$hardened" = ON ] || lint=$(grep -v ': hardening-' <<<"$lint")
if [ -n "$lint" ]; then
  echo "$lint"
  fail "lintian shows tags"
fi

echo "== apt-get --simulate install ./$(basename "$deb")"
apt-get --simulate --no-install-recommends install "$deb" >"$out/apt.log" 2>&1 ||
  { cat "$out/apt.log"; fail "apt-get would not install the package"; }
grep -q '^Inst vantrel-search' "$out/apt.log" || { cat "$out/apt.log"; fail "apt-get plans no install of vantrel-search"; }

[ $failed -eq 0 ] && echo "package OK: $deb"
exit $failed
