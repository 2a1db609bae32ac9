#!/usr/bin/env bash
# "setup.sh windows" on a fresh clone: the Wine check it ends with compares the Windows program
# with the Linux brevanta-cli, so the command must have built that first. Runs a copy of setup.sh
# with cmake, the Windows build and the Wine check stood in for, and packages taken as present.
#
# usage: setup-windows-builds-linux.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/clone/scripts/windows" "$work/clone/scripts/lib" "$work/bin"
cp "$source_dir/scripts/setup.sh" "$work/clone/scripts/"
cp "$source_dir/scripts/lib/packages.sh" "$work/clone/scripts/lib/"
# cmake: configuring does nothing, building makes the programs.
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
if [ "$1" = --build ]; then mkdir -p "$2/bin" && touch "$2/bin/brevanta-cli" && chmod +x "$2/bin/brevanta-cli"; fi
STUB
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
printf 'install ok installed'
STUB
echo 'exit 0' >"$work/clone/scripts/windows/build.sh"
# The check's own words when the Linux program is missing.
cat >"$work/clone/scripts/windows/wine-check.sh" <<'STUB'
linux_cli=${BREVANTA_LINUX_CLI:-$(dirname "$0")/../../build/bin/brevanta-cli}
[ -x "$linux_cli" ] || { echo "FAIL  no Linux brevanta-cli at $linux_cli to compare with"; exit 1; }
echo "PASS  compared with $linux_cli"
STUB
chmod +x "$work/bin/"*
env -u BREVANTA_BUILD_DIR PATH="$work/bin:$PATH" bash "$work/clone/scripts/setup.sh" windows
