#!/usr/bin/env bash
# Packs a Windows build of Brevanta: dist/Brevanta-<version>-windows-x64.zip (unzip and run) and
# dist/Brevanta-<version>-setup.exe (NSIS), each with the licence texts.
#
# Two runs on one build give the same bytes: every file takes the time SOURCE_DATE_EPOCH names
# (default: the commit's), archive entries go in sorted, with fixed modes.
#
# usage: package.sh BUILD_DIR
# Environment: BREVANTA_WINDOWS_DIST (default <project>/dist), SOURCE_DATE_EPOCH.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
dist=${BREVANTA_WINDOWS_DIST:-$root/dist}
eval "$(bash "$here/toolchain.sh" paths)"
export LC_ALL=C
: "${SOURCE_DATE_EPOCH:=$(git -C "$root" log -1 --format=%ct 2>/dev/null || stat -c %Y "$root/CMakeLists.txt")}"
export SOURCE_DATE_EPOCH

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

# The same times and modes whatever the clock, umask and file system say.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/brevanta.exe" "$stage/brevanta-cli.exe"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

mkdir -p "$dist"
rm -f "$dist/$name.zip" "$dist/Brevanta-$version-setup.exe"
# Entries sorted by name, each with that time and its mode; no owner, no extra fields.
python3 - "$build/stage" "$name" "$dist/$name.zip" <<'EOF'
import os, sys, time, zipfile
base, top, out = sys.argv[1:4]
# Zip times are local times from 1980 on; UTC keeps them the same in every time zone.
stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
entries = []
for folder, dirs, files in os.walk(os.path.join(base, top)):
    rel = os.path.relpath(folder, base).replace(os.sep, "/")
    entries.append((rel + "/", None))
    entries += [(rel + "/" + f, os.path.join(folder, f)) for f in files]
with zipfile.ZipFile(out, "w") as z:
    for name, path in sorted(entries):
        info = zipfile.ZipInfo(name, stamp)
        info.create_system = 3
        if path is None:
            info.external_attr = (0o40755 << 16) | 0x10
            z.writestr(info, b"")
        else:
            info.external_attr = (os.stat(path).st_mode & 0o100777) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
EOF

bash "$here/installer.sh" "$stage" "$version" "$dist/Brevanta-$version-setup.exe"

ls -l "$dist/$name.zip" "$dist/Brevanta-$version-setup.exe"
