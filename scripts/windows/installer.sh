#!/usr/bin/env bash
# Makes Brevanta's installer (installer.nsi) from a staged folder: it installs exactly the files
# of that folder, and its uninstaller removes exactly those. The same folder and version give
# the same bytes: files go in in one order, with the times they have in the folder.
#
# usage: installer.sh STAGE VERSION OUTFILE
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
(($# == 3)) || { echo "usage: $0 STAGE VERSION OUTFILE" >&2; exit 2; }
stage=$(cd "$1" && pwd)
version=$2
outfile=$3
export LC_ALL=C

lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT

# NSIS reads "$" as the start of a variable: a name's own is doubled. Installed paths take
# Windows' separator.
nsis_text() { printf '%s' "${1//\$/\$\$}"; }
nsis_path() { local t; t=$(nsis_text "$1"); printf '%s' "${t//\//\\}"; }
files=$(cd "$stage" && find . -type f | sed 's|^\./||' | sort)
folders=$(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r)
while IFS= read -r f; do
  d=$(dirname "$f")
  if [ "$d" = . ]; then out='$INSTDIR'; else out="\$INSTDIR\\$(nsis_path "$d")"; fi
  printf 'SetOutPath "%s"\nFile "%s"\n' "$out" "$stage/$f"
done <<<"$files" >"$lists/install-files.nsh"
{
  while IFS= read -r f; do printf 'Delete "$INSTDIR\\%s"\n' "$(nsis_path "$f")"; done <<<"$files"
  [ -z "$folders" ] || while IFS= read -r d; do printf 'RMDir "$INSTDIR\\%s"\n' "$(nsis_path "$d")"; done <<<"$folders"
} >"$lists/uninstall-files.nsh"

makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$outfile" \
  -DICON="$root/assets/brevanta.ico" -DFILES="$lists" "$here/installer.nsi"
