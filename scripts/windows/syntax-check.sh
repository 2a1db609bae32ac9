#!/usr/bin/env bash
# Compiles every source under src/ that the Windows build compiles, syntax only, so the
# Windows-only files (*_win.cpp) and branches (Q_OS_WIN) cannot rot unseen on a Linux machine.
# Run after a build: sources may include moc output, taken from the build's autogen folders. A
# source whose every input (itself, each header it read, the flags, the compiler) is unchanged
# since it last passed is not compiled again; delete BUILD_DIR/windows-syntax-check to check
# everything afresh.
#
# usage: syntax-check.sh SOURCE_DIR BUILD_DIR [QT_HEADERS_DIR]
set -uo pipefail

if (($# < 2 || $# > 3)); then
  echo "usage: $0 SOURCE_DIR BUILD_DIR [QT_HEADERS_DIR]" >&2
  exit 2
fi
source_dir=$(cd "$1" && pwd) || exit 2
build_dir=$(cd "$2" && pwd) || exit 2
qt=${3:-/usr/include/x86_64-linux-gnu/qt6}
cxx=${BREVANTA_WINDOWS_CXX:-x86_64-w64-mingw32-g++-posix}
jobs=${BREVANTA_WINDOWS_JOBS:-2}

if ! command -v "$cxx" >/dev/null; then
  echo "$cxx not found: install g++-mingw-w64-x86-64-posix (scripts/setup.sh does)" >&2
  exit 1
fi
if [ ! -f "$qt/QtCore/qglobal.h" ]; then
  echo "No Qt headers in $qt" >&2
  exit 1
fi

# Generated headers (.moc) of the targets built from src/.
autogen=()
while IFS= read -r -d '' dir; do
  autogen+=(-I "$dir")
done < <(find "$build_dir/src" -type d -path '*_autogen/include*' -prune -print0 2>/dev/null | sort -z)
if ((${#autogen[@]} == 0)); then
  echo "No moc output under $build_dir/src: build the project first" >&2
fi

flags=(
  -fsyntax-only -std=c++20
  # The warnings of the real build.
  -Wall -Wextra
  # What Qt's CMake package gives a Windows (MinGW) consumer, and the build's own module defines.
  -DUNICODE -D_UNICODE -DWIN32 -DWIN64 -D_ENABLE_EXTENDED_ALIGNED_STORAGE
  -DMINGW_HAS_SECURE_API=1 -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_NO_DEBUG
  # The tree's rule, which only this compile can hold the Windows branches to.
  -DQT_NO_CAST_FROM_ASCII
  -include "$source_dir/scripts/windows/qt-features.h"
  "${autogen[@]}"
  -I "$source_dir/src/engine" -I "$source_dir/src/window" -I "$source_dir/src"
  # Qt as system headers, as the real build includes it: a Windows compile of Qt's headers warns
  # that friend functions are "redeclared without dllimport attribute", which says nothing about
  # this code; our own sources keep every warning.
  -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui" -isystem "$qt/QtWidgets"
)

# Linux's own parts are left out as the Windows build leaves them out: files named *_linux.cpp
# and the child launcher, which is built for Linux alone.
mapfile -d '' sources < <(find "$source_dir/src" -type f -name '*.cpp' ! -name '*_linux.cpp' \
  ! -path "$source_dir/src/launcher/*" -print0 | sort -z)
if ((${#sources[@]} == 0)); then
  echo "No sources under $source_dir/src" >&2
  exit 1
fi

# Results are kept per set of flags, compiler and script, so changing any of them checks anew.
key=$({ printf '%s\0' "${flags[@]}"; "$cxx" --version; cat "$0"; } | sha1sum | cut -c1-16)
cache_root="$build_dir/windows-syntax-check"
cache="$cache_root/$key"
mkdir -p "$cache" || exit 1
find "$cache_root" -mindepth 1 -maxdepth 1 -type d ! -name "$key" -exec rm -rf {} +
printf '%s\0' "${flags[@]}" >"$cache/flags"

# Succeeds when the dependency list names only files that exist and are older than the stamp.
# An escaped space in a name splits it into names that do not exist: such a source is compiled.
inputs_unchanged() {
  local deps=$1 stamp=$2 content dep list
  [ -f "$deps" ] && [ -f "$stamp" ] || return 1
  content=$(sed -e ':a' -e '/\\$/{N;s/\\\n/ /;ba}' "$deps") || return 1
  content=${content#*: }
  read -r -a list <<<"$content"
  ((${#list[@]})) || return 1
  for dep in "${list[@]}"; do
    [ -e "$dep" ] && [ ! "$dep" -nt "$stamp" ] || return 1
  done
}

compile_one() {
  local source=$1 base
  base="$cache/$(printf '%s' "${source#"$source_dir"/}" | tr '/' '%')"
  if inputs_unchanged "$base.d" "$base.ok"; then
    touch "$base.skipped"
    return
  fi
  rm -f "$base.ok" "$base.skipped"
  # Stamped at the start: a file edited during the compile counts as changed next time.
  touch "$base.started"
  if "$cxx" "${flags[@]}" -MD -MT source -MF "$base.d" "$source" >"$base.log" 2>&1; then
    mv "$base.started" "$base.ok"
  else
    rm -f "$base.started" "$base.d"
  fi
}
export -f compile_one inputs_unchanged
export cxx source_dir cache

start=$SECONDS
# Arrays do not cross into the children: they read the flags back from the cache.
printf '%s\0' "${sources[@]}" | xargs -0 -n1 -P "$jobs" bash -c '
  mapfile -d "" flags <"$cache/flags"
  compile_one "$1"' _

failed=0
skipped=0
for source in "${sources[@]}"; do
  name=${source#"$source_dir"/}
  base="$cache/$(printf '%s' "$name" | tr '/' '%')"
  if [ -f "$base.skipped" ]; then
    skipped=$((skipped + 1))
    rm -f "$base.skipped"
  fi
  if [ -f "$base.ok" ]; then
    if [ -s "$base.log" ]; then
      echo "--- $name: compiles, with warnings"
      cat "$base.log"
    fi
  else
    failed=$((failed + 1))
    echo "--- $name: FAILED"
    cat "$base.log" 2>/dev/null || echo "(no compiler output)"
  fi
done

echo "Windows syntax check: ${#sources[@]} sources ($skipped unchanged since they passed)," \
     "$failed failed, $((SECONDS - start)) s, $cxx, $jobs jobs"
((failed == 0))
