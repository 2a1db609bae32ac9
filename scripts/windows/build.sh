#!/usr/bin/env bash
# Builds Brevanta for 64-bit Windows with the cached toolchain (toolchain.sh), then packs
# dist/Brevanta-<version>-windows-x64.zip and dist/Brevanta-<version>-setup.exe (package.sh).
#
# usage: build.sh
# Environment: BREVANTA_WINDOWS_BUILD_DIR (default <project>/build-windows), and those of
# toolchain.sh.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BREVANTA_WINDOWS_BUILD_DIR:-$root/build-windows}
jobs=${BREVANTA_WINDOWS_JOBS:-2}

bash "$here/toolchain.sh" all
eval "$(bash "$here/toolchain.sh" paths)"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
start=$SECONDS
"$QT_PREFIX/bin/qt-cmake" -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DBREVANTA_ENCODER="$FFMPEG_EXE" "${launcher[@]}" >/dev/null
nice -n 10 cmake --build "$build" --parallel "$jobs"
echo "Programs and tests built in $((SECONDS - start)) s"

bash "$here/package.sh" "$build"
