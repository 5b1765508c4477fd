#!/usr/bin/env bash
# cpack -G DEB, as a packager would: the package's Depends come from the libraries the program
# links (dpkg-shlibdeps) and name real Debian packages; unpacked into a temporary root, it holds
# the installed tree, and the packaged program runs.
#
#   tests/package/deb_test.sh <build dir> <version>
set -euo pipefail
source "$(dirname "$0")/common.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb=$work/out/brindle_${version}_$arch.deb
[[ -f $deb ]] || { ls "$work/out" >&2; fail "no brindle_${version}_$arch.deb"; }

[[ $(dpkg-deb -f "$deb" Package) == brindle ]] || fail "Package"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "Version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# From the shared libraries (shlibdeps, with versions) and from the QML modules named by hand.
for needed in 'libc6 (>=' 'libqt6core6 (>=' 'libqt6gui6 (>=' 'libqt6quick6 (>=' \
    'libqt6dbus6 (>=' 'libqt6keychain1 (>=' 'libicu72 (>=' 'libxcb-xinput0 (>=' \
    'qml6-module-qtquick' 'qml6-module-qtquick-shapes'; do
    [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed"
done
# Every package named is one Debian has.
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
    for alternative in ${entry//|/ }; do
        [[ $alternative == \(* || $alternative == *\) || $alternative == '>='* ]] && continue
        apt-cache show "$alternative" >/dev/null 2>&1 || fail "no Debian package $alternative"
    done
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/brindle usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
    usr/share/icons/hicolor/48x48/apps/$id.png usr/share/icons/hicolor/512x512/apps/$id.png; do
    [[ -f $root/$file ]] || fail "the package lacks /$file"
done
# Nothing of the tests or the benchmarks rides along.
extra=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./usr/bin/brindle$' \
    -e '^\./usr/share/\(applications\|metainfo\|icons\)/' -e '/$' || true)
[[ -z $extra ]] || fail "unexpected files: $extra"

out=$("$root/usr/bin/brindle" --version)
[[ $out == "Brindle $version" ]] || fail "the packaged program says '$out'"
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) kB, runs"
