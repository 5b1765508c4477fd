#!/usr/bin/env bash
# cmake --install into a temporary prefix, as a user or a packager would: the installed tree must
# hold the program, the desktop entry, the icons at every size and the metainfo, pass
# desktop-file-validate and appstreamcli, and the installed program must run.
#
#   tests/package/install_test.sh <build dir> <version>
set -euo pipefail
source "$(dirname "$0")/common.sh"
root=$work

cmake --install "$build" --prefix "$root/usr" >/dev/null
prefix=$root/usr

[[ -x $prefix/bin/brindle ]] || fail "no bin/brindle"
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
[[ -f $desktop ]] || fail "no desktop entry"
[[ -f $metainfo ]] || fail "no metainfo"

for size in 16 22 24 32 48 64 128 256 512; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    [[ -f $icon ]] || fail "no ${size}x${size} icon"
    kind=$(file -b "$icon")
    [[ $kind == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] || fail "$icon: $kind"
done

# The entry starts the installed program by name, shows the installed icon and sits in Utility.
grep -qx "Exec=brindle" "$desktop" || fail "Exec is not brindle"
grep -qx "Icon=$id" "$desktop" || fail "Icon is not $id"
grep -q "^Categories=.*Utility;" "$desktop" || fail "not in Utility"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo does not name version $version"

desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
# The tree as a whole: the metainfo's launchable entry and its icon are found where installed.
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"

out=$("$prefix/bin/brindle" --version)
[[ $out == "Brindle $version" ]] || fail "the installed program says '$out'"
# What the application menu runs, with the prefix's bin folder on PATH, is the installed program.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
out=$(env PATH="$prefix/bin:$PATH" sh -c "$exec_line --version")
[[ $out == "Brindle $version" ]] || fail "the entry's Exec runs something that says '$out'"
echo "installed tree fine: $(find "$prefix" -type f | wc -l) files"
