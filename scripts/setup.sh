#!/usr/bin/env bash
# Installs whatever the build lacks, builds, then runs every test ("test"; with the Windows build
# and its Wine check when the Windows toolchain is already cached), starts the program
# ("run"), makes the Debian package and checks it with lintian ("deb"), or builds the Windows
# packages into dist/ and checks them under Wine ("windows"). Safe to repeat: packages already
# present are not touched.
set -euo pipefail

mode=${1:-}
case "$mode" in test|run|deb|windows) ;; *) echo "usage: $0 test|run|deb|windows" >&2; exit 2 ;; esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BREVANTA_BUILD_DIR:-$root/build}

packages=(g++ cmake make pkg-config qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
          ffmpeg xvfb xauth fonts-liberation procps g++-mingw-w64-x86-64-posix fuse3 libfuse3-dev
          x11-utils faketime python3 help2man gzip dbus-bin at-spi2-core python3-pyatspi xdotool xclip
          clang-format-14 ccache)
# Making the package: dpkg-shlibdeps names its libraries, lintian judges it.
[ "$mode" = deb ] && packages+=(dpkg-dev lintian file)
# shellcheck source=lib/packages.sh
source "$root/scripts/lib/packages.sh"
install_missing "${packages[@]}"

# Compiles are cached by what they compile, not where: a second checkout (CI's fresh clone) builds
# from the cache. Paths in the tree are hashed relative to it, and the build folder is left out.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1

# Every mode builds the Linux programs first: the Wine check compares the Windows program's
# conversions with the Linux brevanta-cli's, so "windows" on a fresh clone needs them too.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build "$build" --parallel "$(nproc)"

if [ "$mode" = windows ]; then
  # The Windows toolchain (cached), the programs, the zip and the installer, then the Wine check,
  # comparing with the brevanta-cli just built.
  bash "$root/scripts/windows/build.sh"
  BREVANTA_LINUX_CLI=$build/bin/brevanta-cli exec bash "$root/scripts/windows/wine-check.sh"
fi

if [ "$mode" = deb ]; then
  cd "$build"
  rm -f brevanta_*.deb
  cpack -G DEB
  deb=$(ls brevanta_*_*.deb)
  lintian --fail-on error "$deb"
  echo "Made $build/$deb"
  exit 0
fi

if [ "$mode" = test ]; then
  status=0
  (cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600) || status=1
  # The Windows build, its engine tests under Wine and the Wine check, whenever the toolchain for
  # the current key is in its cache: building that cold takes an hour or more, so it is never
  # started from here.
  if bash "$root/scripts/windows/toolchain.sh" ready >/dev/null 2>&1; then
    # Every wait in the check is bounded; this bounds the whole, its Wine and Xvfb included.
    if ! bash "$root/scripts/windows/build.sh"; then
      windows="Windows build FAILED (see above); the Wine check did not run."
      status=1
    elif ! timeout --kill-after=60 1500 bash "$root/scripts/windows/wine-check.sh"; then
      windows="Wine check FAILED: see its FAIL lines above (or it ran out of its 25 minutes)."
      status=1
    else
      windows="Windows build and Wine check passed."
    fi
  else
    windows="Windows build and Wine check skipped: the Windows toolchain is not in its cache; build it once (an hour or more) with: bash scripts/setup.sh windows"
  fi
  echo "$windows"
  exit "$status"
fi

program="$build/bin/brevanta"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi
echo "No display found: starting Brevanta on a virtual display (xvfb-run)."
exec xvfb-run -a -s '-screen 0 1280x1024x24' "$program"
