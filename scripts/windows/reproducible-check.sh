#!/usr/bin/env bash
# Builds the Windows programs and packages twice, each from its own copy of the sources in folders
# of other names and depths, compiling everything afresh (no ccache), and compares the results
# byte for byte: brevanta.exe, brevanta-cli.exe, every other packed file, the zip and the installer.
# The sources are those checked out, with the changes to tracked files; the times are the commit's.
# Needs the cached toolchain (toolchain.sh); takes two builds' time.
#
# usage: reproducible-check.sh [WORK_DIR]   (default: a new folder in /tmp, removed when both agree)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${1:-$(mktemp -d /tmp/brevanta-reproducible.XXXXXX)}
mkdir -p "$work"
work=$(cd "$work" && pwd)

rev=$(git -C "$root" stash create)
rev=${rev:-HEAD}
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH CCACHE_DISABLE=1

sides=("$work/one" "$work/two/a-longer/path")
for side in "${sides[@]}"; do
  mkdir -p "$side/src"
  git -C "$root" archive "$rev" | tar -x -C "$side/src"
  echo "== Building in $side"
  BREVANTA_WINDOWS_BUILD_DIR=$side/build BREVANTA_WINDOWS_DIST=$side/dist \
    bash "$side/src/scripts/windows/build.sh" brevanta brevanta-cli >"$side/build.log" 2>&1 ||
    { tail -n 30 "$side/build.log"; echo "The build in $side failed: see $side/build.log" >&2; exit 1; }
done

one=${sides[0]} two=${sides[1]}
differ=0
stage_one=$(find "$one/build/stage" -mindepth 1 -maxdepth 1 -type d)
stage_two=$(find "$two/build/stage" -mindepth 1 -maxdepth 1 -type d)
diff -r "$stage_one" "$stage_two" >"$work/stage.diff" || { cat "$work/stage.diff"; differ=1; }
for f in "$one"/dist/*; do
  if cmp -s "$f" "$two/dist/$(basename "$f")"; then
    echo "same: $(basename "$f") $(sha256sum <"$f" | cut -c1-16)"
  else
    echo "DIFFERENT: $(basename "$f")"
    differ=1
  fi
done
for exe in brevanta.exe brevanta-cli.exe; do
  cmp -s "$stage_one/$exe" "$stage_two/$exe" && echo "same: $exe $(sha256sum <"$stage_one/$exe" | cut -c1-16)"
  # No folder of the build may be written into a program.
  if grep -a -q -F -e "$work" "$stage_one/$exe" "$stage_two/$exe"; then
    echo "$exe names a build folder"
    differ=1
  fi
done
if ((differ)); then
  echo "Not reproducible: both builds are kept in $work" >&2
  exit 1
fi
echo "Reproducible: both builds gave the same bytes."
[ -n "${1:-}" ] || rm -rf "$work"
