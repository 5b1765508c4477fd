#!/usr/bin/env bash
# Each folder of src/ may include only itself and the folders below it, as its library links only
# those: a header-only include upwards would build, and quietly break the layering.
# Usage: layers.sh SRC_DIR. Prints each include that goes the wrong way and fails on any.
set -euo pipefail
src=$1
declare -A below=(
  [core]=""
  [platform]="core"
  [motion]="core platform"
  [proxy]="core platform"
  [state]="core platform proxy"
  [look]="core platform proxy state"
  [bubble]="core platform motion proxy state look"
  [strip]="core platform motion proxy state look bubble"
  [indicator]="core platform motion proxy state look bubble"
  [shell]="core platform motion proxy state look bubble strip indicator"
  [views]="core platform motion proxy state look bubble strip"
)
status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [[ ! -v below[$folder] ]]; then
    echo "src/$folder is not a known layer; add it to tests/layers.sh"
    status=1
    continue
  fi
  allowed=" $folder ${below[$folder]} "
  while IFS=: read -r file line include; do
    target=${include#*\"}
    target=${target%%/*}
    if [[ "$allowed" != *" $target "* ]]; then
      echo "${file#"$src"/}:$line includes $target from above: $include"
      status=1
    fi
  done < <(grep -n '^#include "[a-z_]*/' "$dir"*.h "$dir"*.cpp 2>/dev/null || true)
done
exit "$status"
