#!/usr/bin/env bash
# Packs a Windows build of Brevanta: dist/Brevanta-<version>-windows-x64.zip (unzip and run) and
# dist/Brevanta-<version>-setup.exe (NSIS), each with the licence texts.
#
# usage: package.sh BUILD_DIR
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
dist=$root/dist
eval "$(bash "$here/toolchain.sh" paths)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "No project version in $build/CMakeCache.txt" >&2; exit 1; }
name=Brevanta-$version-windows-x64
stage=$build/stage/$name
rm -rf "$build/stage"
mkdir -p "$stage/licences"

# The programs and their companion files.
program_dir=
for d in "$build/bin" "$build/src"; do
  [ -f "$d/brevanta.exe" ] && { program_dir=$d; break; }
done
[ -n "$program_dir" ] || { echo "No brevanta.exe in $build/bin or $build/src" >&2; exit 1; }
# On Windows the companions stand beside the programs; the build tree keeps them in share/brevanta.
companion_dir=$program_dir
[ -f "$companion_dir/HAND-M.CUR" ] || companion_dir=$build/share/brevanta
cp "$program_dir/brevanta.exe" "$program_dir/brevanta-cli.exe" "$stage/"
cp "$companion_dir/HAND-M.CUR" "$companion_dir/drag.ico" "$stage/"
cp -r "$companion_dir/x" "$companion_dir/Samples" "$stage/"
"x86_64-w64-mingw32-strip" "$stage/brevanta.exe" "$stage/brevanta-cli.exe"

# Licence texts: Brevanta, Qt and what Qt bundles, FFmpeg, the compiler's runtime.
cp "$root/LICENSE" "$stage/LICENSE.txt"
mkdir -p "$stage/licences/qt" "$stage/licences/qt-bundled" "$stage/licences/ffmpeg" "$stage/licences/mingw-w64"
cp "$QT_SOURCE"/LICENSES/{LGPL-3.0-only,GPL-2.0-only,GPL-3.0-only,Qt-GPL-exception-1.0}.txt "$stage/licences/qt/"
for lib in zlib pcre2 libpng freetype harfbuzz-ng md4c double-conversion tinycbor easing sha3 rfc6234 blake2 md5 sha1 forkfd; do
  d=$QT_SOURCE/src/3rdparty/$lib
  [ -d "$d" ] || continue
  mkdir -p "$stage/licences/qt-bundled/$lib"
  find "$d" -maxdepth 2 -type f \( -iname '*licen[cs]e*' -o -iname 'copying*' -o -iname 'FTL.TXT' \
       -o -name qt_attribution.json \) -exec cp {} "$stage/licences/qt-bundled/$lib/" \;
done
ffmpeg_dir=$(dirname "$FFMPEG_EXE")
cp "$ffmpeg_dir/LICENSE.md" "$ffmpeg_dir/COPYING.LGPLv2.1" "$stage/licences/ffmpeg/"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/mingw-w64/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64/mingw-w64-runtime.txt" 2>/dev/null \
  || cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64/mingw-w64-runtime.txt"
cat >"$stage/README.txt" <<EOF
Brevanta $version for Windows (64-bit)

Brevanta converts AVI videos to WMV. Start brevanta.exe for the window, or use
brevanta-cli.exe from a command prompt (brevanta-cli.exe --help). Nothing needs installing:
the encoder is built into the programs.

Brevanta is free software under the GNU General Public License, version 3 or later
(LICENSE.txt). It contains Qt (LGPL-3.0) and FFmpeg (LGPL-2.1 or later), each with the
libraries it bundles; their licences are in the folder "licences".
EOF
sed -i 's/$/\r/' "$stage/README.txt"

# The installer installs exactly these files, and its uninstaller removes exactly these.
(
  cd "$stage"
  find . -type f | sed 's|^\./||' | sort | while IFS= read -r f; do
    d=$(dirname "$f")
    if [ "$d" = . ]; then out='$INSTDIR'; else out="\$INSTDIR\\${d//\//\\}"; fi
    printf 'SetOutPath "%s"\nFile "%s"\n' "$out" "$stage/$f"
  done
) >"$build/install-files.nsh"
(
  cd "$stage"
  find . -type f | sed 's|^\./||' | sort | while IFS= read -r f; do
    printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
  done
  find . -mindepth 1 -type d | sed 's|^\./||' | sort -r | while IFS= read -r d; do
    printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
  done
) >"$build/uninstall-files.nsh"

mkdir -p "$dist"
rm -f "$dist/$name.zip" "$dist/Brevanta-$version-setup.exe"
(cd "$build/stage" && zip -q -r -X "$dist/$name.zip" "$name")

makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$dist/Brevanta-$version-setup.exe" \
  -DICON="$root/assets/brevanta.ico" -DFILES="$build" "$here/installer.nsi"

ls -l "$dist/$name.zip" "$dist/Brevanta-$version-setup.exe"
