# Sourced by the package tests: their arguments, a temporary folder $work removed at the end, and
# the build folder's install_manifest.txt kept as it was (cmake --install and cpack's install step
# both write it, where a real install's list may be waiting for an uninstall).
#
#   <test>.sh <build dir> <version>
build=$1
version=$2
id=io.github.brindle.Brindle

work=$(mktemp -d "${TMPDIR:-/tmp}/brindle-package.XXXXXX")
manifest=$build/install_manifest.txt
[[ -f $manifest ]] && cp -p "$manifest" "$work/manifest.saved"
restore() {
    if [[ -f $work/manifest.saved ]]; then mv "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$work"
}
trap restore EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
