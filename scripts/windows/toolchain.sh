#!/usr/bin/env bash
# Builds what a Windows build of Brevanta needs, from Debian's own sources only: a static Qt 6
# base and a self-contained ffmpeg.exe, both for x86_64-w64-mingw32. Results are kept in a cache
# outside the tree, keyed by source version, options and compiler, so a second run takes seconds.
#
# usage: toolchain.sh [packages|sources|qt|ffmpeg|all|paths|ready]
#   paths prints QT_PREFIX=... and FFMPEG_EXE=... for the current key (building nothing).
#   ready prints the same and succeeds only when both are complete in the cache; it fetches,
#   installs and builds nothing, so a test run can ask it without starting an hour's work.
# Environment: BREVANTA_WINDOWS_CACHE (default /var/cache/brevanta-windows),
#              BREVANTA_WINDOWS_JOBS (default 2).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cache=${BREVANTA_WINDOWS_CACHE:-/var/cache/brevanta-windows}
jobs=${BREVANTA_WINDOWS_JOBS:-2}
logs=$cache/logs
toolchain_file=$root/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

packages=(g++-mingw-w64-x86-64-posix wine wine64 nsis nasm dpkg-dev cmake ninja-build
          qt6-base-dev-tools qt6-base-dev libz-mingw-w64-dev ffmpeg xvfb xauth xdotool x11-apps
          imagemagick zip unzip fonts-liberation)

# shellcheck source=../lib/packages.sh
source "$root/scripts/lib/packages.sh"
install_packages() { install_missing "${packages[@]}"; }

# deb-src twins of the Debian suites apt already uses, in a file of our own.
add_deb_src() {
  local list=/etc/apt/sources.list.d/brevanta-deb-src.sources
  [ -f "$list" ] && return 0
  local tmp
  tmp=$(mktemp)
  # deb822 files: copy each stanza of type deb that points at a debian.org archive.
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    [ "$f" = "$list" ] && continue
    awk 'BEGIN { RS=""; ORS="\n\n" }
         /(^|\n)Types:[^\n]*(^| )deb( |\n|$)/ && /URIs:[^\n]*debian\.org/ {
           out = ""
           n = split($0, lines, "\n")
           for (i = 1; i <= n; i++) {
             if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
             if (lines[i] ~ /^#/) continue
             out = out lines[i] "\n"
           }
           printf "%s\n", out
         }' "$f" >>"$tmp"
  done
  # One-line format.
  if [ -f /etc/apt/sources.list ]; then
    awk '$1 == "deb" && /debian\.org/ { $1 = "deb-src"; print }' /etc/apt/sources.list >"$tmp.list"
  fi
  if [ -s "$tmp" ]; then
    "${sudo[@]}" install -m 0644 "$tmp" "$list"
  fi
  if [ -s "$tmp.list" ]; then
    "${sudo[@]}" install -m 0644 "$tmp.list" /etc/apt/sources.list.d/brevanta-deb-src.list
  fi
  rm -f "$tmp" "$tmp.list"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

# The newest version of a source package apt knows.
source_version() {
  local ver
  ver=$(apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -V | tail -n1)
  [ -n "$ver" ] || { echo "No source package $1: are deb-src entries present?" >&2; return 1; }
  echo "$ver"
}

# Where that version is unpacked: $cache/src/<name>-<version>, without the epoch (a colon in a
# path upsets make).
source_dir() { echo "$cache/src/$1-${2#*:}"; }

# Unpacks a source package once into source_dir; prints that folder.
fetch_source() {
  local pkg=$1 ver dir
  ver=$(source_version "$pkg") || return 1
  dir=$(source_dir "$pkg" "$ver")
  if [ ! -f "$dir/.unpacked" ]; then
    mkdir -p "$cache/src/dl-$pkg"
    (cd "$cache/src/dl-$pkg" && apt-get source -qq --only-source "$pkg=$ver" >&2)
    local unpacked
    unpacked=$(find "$cache/src/dl-$pkg" -mindepth 1 -maxdepth 1 -type d | head -n1)
    rm -rf "$dir"
    mv "$unpacked" "$dir"
    rm -rf "$cache/src/dl-$pkg"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

compiler_id() { "$triple-g++-posix" --version | head -n1; }

qt_options=(
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_MANUAL_TESTS=OFF -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
  -DFEATURE_tabletevent=OFF -DINPUT_opengl=dynamic
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_openssl=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_png=ON -DFEATURE_ico=ON
  -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_fontconfig=OFF
  -DFEATURE_style_windows=ON -DFEATURE_style_windowsvista=ON -DFEATURE_style_fusion=ON
  -DFEATURE_accessibility=ON -DFEATURE_direct2d=OFF -DFEATURE_vulkan=OFF
  # Qt 6.4's Windows plugin uses the DirectWrite 3 font database whenever that feature is on,
  # but Gui builds it only with Direct2D too: without this the window's .exe fails to link.
  -DFEATURE_directwrite3=OFF
)

# ffmpeg.exe reads what an AVI can hold and writes only what the program asks of it.
ffmpeg_options=(
  --target-os=mingw32 --arch=x86_64 --enable-cross-compile --cross-prefix=$triple-
  --cc=$triple-gcc-posix --cxx=$triple-g++-posix
  # Out: network, devices, hardware acceleration, outside libraries (--disable-autodetect turns
  # off everything found on the build machine), the other programs and the documentation.
  --disable-everything --disable-autodetect --disable-debug --disable-doc
  --disable-ffplay --disable-ffprobe --disable-network --disable-w32threads
  --enable-pthreads --enable-static --disable-shared --extra-ldflags=-static
  --enable-protocol=file,pipe
  # In: the AVI demuxer and the DV demuxer it hands DV streams to; ASF for reading results back.
  --enable-demuxer=avi,dv,asf
  # In: every decoder of FFmpeg's own for audio and video. An AVI names its codec by a FourCC
  # or a WAVE tag and FFmpeg maps hundreds of them, so any of these can turn up. Out: subtitle
  # decoders (the ASF output takes none) and those that wrap an outside library; AV1 (dav1d)
  # and JPEG XL (libjxl) have no decoder of FFmpeg's own in this version, so those two formats
  # stay unreadable here rather than bring two more libraries into the toolchain.
  --enable-decoders
  --disable-decoder=ssa,ass,ccaption,dvbsub,dvdsub,jacosub,microdvd,movtext,mpl2,pgssub,pjs
  --disable-decoder=realtext,sami,srt,stl,subrip,subviewer,subviewer1,text,vplayer,webvtt,xsub
  # In: zlib, without which the PNG, ZMBV, TSCC, FlashSV, EXR and TIFF decoders are dropped
  # (Debian's libz-mingw-w64-dev, linked statically).
  --enable-zlib
  # In: every parser and bitstream filter for audio and video: the demuxer splits frames and the
  # decoders unpack streams with them.
  --enable-parsers --disable-parser=dvbsub,dvdsub
  --enable-bsfs --disable-bsf=text2movsub,mov2textsub,pgs_frame_merge
  # In: only the two encoders and the one muxer the program's command line asks for.
  --enable-muxer=asf
  --enable-encoder=wmv2,wmav2
  # In: the scaler, the resampler and the filters the ffmpeg program inserts to convert
  # between what a decoder gives and what wmv2 and wmav2 take.
  --enable-filter=scale,aresample,format,aformat,null,anull,copy,setpts,asetpts,pad,crop,fps
  --enable-swscale --enable-swresample --enable-avfilter
)

key_of() { printf '%s\n' "$@" | sha256sum | cut -c1-12; }

qt_source() { fetch_source qt6-base; }

qt_key() {
  local src=$1
  key_of "$(basename "$src")" "${qt_options[@]}" "$(compiler_id)" "$(cat "$toolchain_file")"
}

qt_prefix_for() { echo "$cache/qt-$(basename "$1")-$(qt_key "$1")"; }

# cached_build WHAT SOURCE PREFIX STEPS: unless PREFIX is complete, runs the function STEPS
# with SOURCE, PREFIX and a build folder, its output in the log; one build at a time (a second
# run waits for the first, which may be a background one).
cached_build() {
  local what=$1 src=$2 prefix=$3 steps=$4 work log lock start
  exec {lock}>"$prefix.lock"
  flock "$lock"
  if [ -f "$prefix/.complete" ]; then
    echo "$what for Windows: $prefix (cached)"
    return 0
  fi
  work=$prefix.build
  log=$logs/$(basename "$prefix").log
  mkdir -p "$logs"
  echo "Building $what for Windows into $prefix (log: $log)"
  start=$SECONDS
  "$steps" "$src" "$prefix" "$work" >>"$log" 2>&1 || { echo "$what build failed: see $log" >&2; return 1; }
  echo "$what built in $((SECONDS - start)) s" | tee -a "$log"
  touch "$prefix/.complete"
}

# Each step runs only if the one before succeeded (set -e does not hold under the caller's ||).
qt_steps() {
  local src=$1 prefix=$2 work=$3
  cmake -S "$src" -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "${qt_options[@]}" &&
    nice -n 19 cmake --build "$work" --parallel "$jobs" &&
    cmake --install "$work"
}

build_qt() {
  local src
  src=$(qt_source)
  cached_build Qt "$src" "$(qt_prefix_for "$src")" qt_steps
}

ffmpeg_source() { fetch_source ffmpeg; }

ffmpeg_key() {
  local src=$1
  key_of "$(basename "$src")" "${ffmpeg_options[@]}" "$(compiler_id)"
}

ffmpeg_prefix_for() { echo "$cache/$(basename "$1")-$(ffmpeg_key "$1")"; }

ffmpeg_steps() {
  local src=$1 prefix=$2 work=$3
  rm -rf "$work" && mkdir -p "$work" "$prefix" && (
    cd "$work" &&
      "$src/configure" "${ffmpeg_options[@]}" &&
      nice -n 19 make -j"$jobs" ffmpeg.exe &&
      "$triple-strip" -o "$prefix/ffmpeg.exe" ffmpeg.exe
  ) && cp "$src/COPYING.GPLv2" "$src/COPYING.LGPLv2.1" "$src/LICENSE.md" "$prefix/"
}

build_ffmpeg() {
  local src
  src=$(ffmpeg_source)
  cached_build FFmpeg "$src" "$(ffmpeg_prefix_for "$src")" ffmpeg_steps
}

print_paths() {
  local qsrc fsrc
  qsrc=$(qt_source)
  fsrc=$(ffmpeg_source)
  echo "QT_SOURCE=$qsrc"
  echo "QT_PREFIX=$(qt_prefix_for "$qsrc")"
  echo "FFMPEG_SOURCE=$fsrc"
  echo "FFMPEG_EXE=$(ffmpeg_prefix_for "$fsrc")/ffmpeg.exe"
}

# Like print_paths, but only when the sources are unpacked and both builds complete: it asks
# apt's lists alone and leaves the cache as it is.
print_ready() {
  local qver fver qsrc fsrc qprefix fprefix f
  command -v "$triple-g++-posix" >/dev/null || { echo "No $triple-g++-posix" >&2; return 1; }
  qver=$(source_version qt6-base) && fver=$(source_version ffmpeg) || return 1
  qsrc=$(source_dir qt6-base "$qver")
  fsrc=$(source_dir ffmpeg "$fver")
  qprefix=$(qt_prefix_for "$qsrc")
  fprefix=$(ffmpeg_prefix_for "$fsrc")
  for f in "$qsrc/.unpacked" "$fsrc/.unpacked" "$qprefix/.complete" "$fprefix/.complete"; do
    [ -f "$f" ] || { echo "Not in the cache: $f" >&2; return 1; }
  done
  echo "QT_SOURCE=$qsrc"
  echo "QT_PREFIX=$qprefix"
  echo "FFMPEG_SOURCE=$fsrc"
  echo "FFMPEG_EXE=$fprefix/ffmpeg.exe"
}

case "${1:-all}" in
  paths|ready) ;;
  *) mkdir -p "$cache" "$logs" ;;
esac
case "${1:-all}" in
  packages) install_packages ;;
  sources) install_packages; add_deb_src; qt_source >/dev/null; ffmpeg_source >/dev/null ;;
  qt) install_packages; add_deb_src; build_qt ;;
  ffmpeg) install_packages; add_deb_src; build_ffmpeg ;;
  all) install_packages; add_deb_src; build_ffmpeg; build_qt ;;
  paths) print_paths ;;
  ready) print_ready ;;
  *) echo "usage: $0 [packages|sources|qt|ffmpeg|all|paths|ready]" >&2; exit 2 ;;
esac
