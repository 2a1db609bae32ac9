#!/usr/bin/env bash
# Builds Brevanta for 64-bit Windows with the cached toolchain (toolchain.sh), then packs
# dist/Brevanta-<version>-windows-x64.zip and dist/Brevanta-<version>-setup.exe (package.sh).
#
# Two builds of one commit give byte-identical programs and packages (reproducible-check.sh
# proves it): their times come from SOURCE_DATE_EPOCH, by default the commit's time.
#
# usage: build.sh [TARGET...]   (default: everything, the tests for Wine included)
# Environment: BREVANTA_WINDOWS_BUILD_DIR (default <project>/build-windows), SOURCE_DATE_EPOCH,
# and those of toolchain.sh and package.sh.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BREVANTA_WINDOWS_BUILD_DIR:-$root/build-windows}
jobs=${BREVANTA_WINDOWS_JOBS:-2}
: "${SOURCE_DATE_EPOCH:=$(git -C "$root" log -1 --format=%ct 2>/dev/null || stat -c %Y "$root/CMakeLists.txt")}"
export SOURCE_DATE_EPOCH

bash "$here/toolchain.sh" all
eval "$(bash "$here/toolchain.sh" paths)"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Any checkout of the same sources hits the same cache entries.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
start=$SECONDS
"$QT_PREFIX/bin/qt-cmake" -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DBREVANTA_ENCODER="$FFMPEG_EXE" "${launcher[@]}" >/dev/null
# rcc stamps each embedded file with SOURCE_DATE_EPOCH, but its output depends on the files
# alone: made again when the time changes, as a fresh build would make it.
if [ "$(cat "$build/source-date-epoch" 2>/dev/null)" != "$SOURCE_DATE_EPOCH" ]; then
  find "$build" -path '*/.rcc/qrc_*.cpp' -delete
  echo "$SOURCE_DATE_EPOCH" >"$build/source-date-epoch"
fi
targets=()
(($# == 0)) || targets=(--target "$@")
nice -n 10 cmake --build "$build" --parallel "$jobs" "${targets[@]}"
echo "Built in $((SECONDS - start)) s"

bash "$here/package.sh" "$build"
