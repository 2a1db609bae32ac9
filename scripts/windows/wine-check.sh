#!/usr/bin/env bash
# Runs the Windows build as a Windows user would, under Wine in a private prefix on a virtual
# display, and checks what it does. Every check is reported as PASS or FAIL; the status is the
# number of failures (0: all passed).
#
# usage: wine-check.sh [SECTION...]   (default: every section, in order; the sections are
#        tests zip installer names guards formats stopping window verdict uninstall, see below)
# Environment: BREVANTA_WINDOWS_BUILD_DIR (default <project>/build-windows), BREVANTA_WINDOWS_DIST
# (default dist/), BREVANTA_WINE_WORK (default BUILD_DIR/wine-check, kept for inspection).
# Whatever ends it (a signal included), it leaves no Wine process and no Xvfb behind.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${BREVANTA_WINDOWS_BUILD_DIR:-$root/build-windows}" && pwd)
work=${BREVANTA_WINE_WORK:-$build/wine-check}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
dist=${BREVANTA_WINDOWS_DIST:-$root/dist}
zip=$dist/Brevanta-$version-windows-x64.zip
setup=$dist/Brevanta-$version-setup.exe

# The older installer the upgrade checks start from: this version's staged files under an older
# version number, with files this version no longer has.
stage=$build/stage/Brevanta-$version-windows-x64
older=$(IFS=. read -r a b c <<<"$version"
        if ((c > 0)); then echo "$a.$b.$((c - 1))"; elif ((b > 0)); then echo "$a.$((b - 1)).99"; else echo "$((a - 1)).99.99"; fi)
older_stage=$work/older/Brevanta-$older-windows-x64
older_setup=$work/older/Brevanta-$older-setup.exe


# Debian keeps the 64-bit loader off the PATH.
wine=/usr/lib/wine/wine64
export WINELOADER=$wine
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
# An English locale: the prefix's ANSI code page is then Windows-1252.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset WINEPATH WINEDLLOVERRIDES

# A run cut short before may have left its prefix's processes.
[ -d "$WINEPREFIX" ] && /usr/lib/wine/wineserver -k >/dev/null 2>&1
rm -rf "$work"
mkdir -p "$work"
cleanup() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1
  [ -n "${older_pid:-}" ] && kill "$older_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  /usr/lib/wine/wineserver -k >/dev/null 2>&1
  return 0
}
trap cleanup EXIT
# Bash runs the EXIT trap on a signal only if the signal is caught.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A virtual display of our own.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 display <&"$displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display

# The prefix, without the Mono and Gecko prompts (only while it is made).
WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i >"$work/wineboot.log" 2>&1
/usr/lib/wine/wineserver -w
# Windows has Arial, which the window's design names; a fresh prefix has not. Liberation Sans has
# its metrics (without it the output-folder box draws no text at all in its fallback font).
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d "Liberation Sans" /f >/dev/null 2>&1
drive_c=$WINEPREFIX/drive_c

# shellcheck source=wine-check-lib.sh
source "$here/wine-check-lib.sh"

# Made while the engine's tests run: a folder of files of its own, and one among this version's.
make_older_installer() {
  local dir=$older_stage
  mkdir -p "$work/older" &&
    cp -a "$stage" "$dir" &&
    sed -i "1s/^Brevanta $version /Brevanta $older /" "$dir/README.txt" &&
    mkdir "$dir/help" &&
    printf 'Brevanta %s help\r\n' "$older" >"$dir/help/Brevanta.txt" &&
    printf 'RIFF' >"$dir/Samples/Retired Sample.avi" &&
    bash "$here/installer.sh" "$dir" "$older" "$older_setup"
}

# Each section below runs alone (wine-check.sh SECTION...) or with the others, in this order.
# What a section needs that an earlier one makes (the installed copy, the sources, the older
# installer, the settings the window stores) it makes itself when it is not there yet.
sections=(tests zip installer names guards formats stopping window verdict uninstall)

older_pid=
start_older_installer() {
  [ -n "$older_pid" ] || [ -f "$older_setup" ] && return 0
  make_older_installer >"$work/older.log" 2>&1 &
  older_pid=$!
}
ensure_older_installer() {
  start_older_installer
  [ -z "$older_pid" ] || wait "$older_pid"
  older_pid=
}
ensure_installed() {
  [ -f "$installed/brevanta-cli.exe" ] && return 0
  install_silently "$setup"
  check "installed silently for the checks that follow (status $?)" test $? = 0
}
cli="C:\\Program Files\\Brevanta\\brevanta-cli.exe"
in=$work/in
names=("plain.avi" "with space.avi" "it's \$HOME & 100%.avi" "Ωμέγα – Жар-птица.avi" "日本語.avi"
       "sub dir/nested (1).avi" "beside.avi")
expected_ok=$(( ${#names[@]} + 1 ))
ensure_inputs() { # the sources of the command line's checks, made once
  [ -f "$in/long.avi" ] && return 0
  mkdir -p "$in/sub dir" "$work/out"
  for n in "${names[@]}"; do make_avi "$in/$n" 2; done
  make_avi "$in/long.avi" 3
  echo "old output" >"$in/beside.wmv"              # a source beside its own .wmv: replaced
  printf 'this is not a video\n' >"$in/notes.avi"  # fails, the rest goes on
  cp "$in/plain.avi" "$in/PLAIN.avi"               # one output for both: the later is refused
}
ensure_window_settings() { # the settings a first start of the window stores
  [ -n "$(reg_text "$settings_key")" ] && return 0
  start_window && close_window
  end_window
}

section_tests() {
  echo "== The engine's tests, built for Windows"
  # Wine makes no links itself: the held-folder test's links are planted from this side.
  planted=$work/planted
  mkdir -p "$planted/temp/brevanta-run-old" "$planted/outside/docs" "$planted/outside/evil"
  echo kept >"$planted/outside/docs/mine.txt"
  echo kept >"$planted/outside/evil/mine.txt"
  echo >"$planted/temp/brevanta-run-old/run.lock"
  echo >"$planted/temp/brevanta-run-old/ffmpeg.exe"
  ln -s "$planted/outside/docs" "$planted/temp/brevanta-run-old/docs"
  ln -s "$planted/outside/evil" "$planted/temp/brevanta-run-evil"
  export BREVANTA_PLANTED_LINKS
  BREVANTA_PLANTED_LINKS=$(winpath "$planted")
  # The test programs run through CTest, each under Wine (the build names it as the emulator).
  ctest --test-dir "$build" --timeout 600 >"$work/ctest.out" 2>&1
  local line n ran=0
  while read -r line; do
    n=$(sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*/\1/' <<<"$line")
    case $line in
      *"Not Run (Disabled)"*) continue ;; # not built for Windows (tests/CMakeLists.txt says why)
      *" Passed "*) pass "$n" ;;
      *) fail "$n"
         sed -n "/^[0-9]*\/[0-9]* Testing: $n\$/,/^[0-9]*\/[0-9]* Test: $n\$/p" \
           "$build/Testing/Temporary/LastTest.log" | grep -E '^(FAIL|   Loc|QFATAL)' | head -n 12 | sed 's/^/      /' ;;
    esac
    ran=$((ran + 1))
  done < <(grep -E '^ *[0-9]+/[0-9]+ Test +#' "$work/ctest.out")
  check "the engine's tests ran under Wine ($ran)" test "$ran" -gt 0
}

section_zip() {
  echo "== The portable zip, from its unpacked folder alone"
  mkdir -p "$work/portable"
  unzip -q "$zip" -d "$work/portable"
  portable=$work/portable/Brevanta-$version-windows-x64
  out=$(cd "$portable" && "$wine" brevanta-cli.exe --version 2>&1 | tr -d '\r')
  check "brevanta-cli --version says $version ($out)" grep -q -- "$version" <<<"$out"
  for f in brevanta.exe brevanta-cli.exe HAND-M.CUR drag.ico x/o.cjs LICENSE.txt licences/ffmpeg/LICENSE.md \
           licences/qt/LGPL-3.0-only.txt; do
    check "zip holds $f" test -f "$portable/$f"
  done
  for f in brevanta.exe brevanta-cli.exe; do
    check "$f carries the version $version in its file properties" \
      bash -c 'strings -el "$1" | grep -A1 -x FileVersion | grep -qx -- "$2"' _ "$portable/$f" "$version"
  done
  check "zip holds the samples" test -n "$(ls "$portable/Samples/"*.avi 2>/dev/null)"
  check "no DLL is needed beside the programs" test -z "$(find "$portable" -iname '*.dll')"

  # ---- Installing, upgrading and removing (the installer's checks) ----
  # An installed copy is its folder (the Linux path), that folder as Windows names it, and the one
}

section_installer() {
  echo "== The installer: an older version, then this one over it, silently"
  ensure_older_installer
  check "an older installer ($older) was made" test -f "$older_setup"
  install_silently "$older_setup"
  check "the older version installs silently (status $?)" test $? = 0
  check "its entry: one, version $older, publisher, size, icon, folder, uninstaller" \
    entry_is "$older" "$installed_win" "$older_stage"
  check "the older version's own files are there" test -f "$installed/help/Brevanta.txt" -a -f "$installed/Samples/Retired Sample.avi"
  printf 'mine\n' >"$installed/Samples/my clip.wmv" # a user's own file in the folder
  install_silently "$setup"
  check "this version installs over it silently (status $?)" test $? = 0
  check "one entry, now version $version" entry_is "$version" "$installed_win"
  check "the files the older version had and this one has not are gone" \
    test ! -e "$installed/help" -a ! -e "$installed/Samples/Retired Sample.avi"
  check "a file of the user's in the folder stays" test -f "$installed/Samples/my clip.wmv"
  rm "$installed/Samples/my clip.wmv"
  check "the installed files are this version's, as packed" installed_as_staged "$installed"
  install_silently "$setup"
  check "installed again over the same version (status $?)" test $? = 0
  check "one entry, version $version" entry_is "$version" "$installed_win"
  check "still exactly this version's files" installed_as_staged "$installed"
  check "the Start menu link starts the installed brevanta.exe" link_leads_to "$installed_win"
}

section_names() {
  echo "== brevanta-cli on hostile names"
  ensure_installed
  ensure_inputs
  (cd "$work" && "$wine" "$cli" --jobs 2 --json "$(winpath "$in")" >"$work/cli-abs.json" 2>"$work/cli-abs.err")
  status=$?
  check "Z:\\ paths: exit status 1 for a failure and a refusal (got $status)" test "$status" = 1
  check "Z:\\ paths: $expected_ok converted in --json" test "$(json_count converted "$work/cli-abs.json")" = "$expected_ok"
  check "Z:\\ paths: one failed, one refused" \
    test "$(json_count failed "$work/cli-abs.json")$(json_count refused "$work/cli-abs.json")" = 11
  for n in "${names[@]}" long.avi; do
    check "output of '$n' is wmv2 + two-channel WMA of the source's length" probe_ok "$in/${n%.avi}.wmv" "$in/$n"
  done
  check "no unfinished output left" test -z "$(find "$in" -name '*.wmv' ! -size +0 -o -name '*unfinished*' -o -name '*.part')"
  tr -d '\r' <"$work/cli-abs.err" | tail -n 1 | sed 's/^/      /'

  rm -f "$in"/*.wmv "$in/sub dir"/*.wmv
  (cd "$work" && "$wine" "$cli" --json --output-dir out in >"$work/cli-rel.json" 2>"$work/cli-rel.err")
  status=$?
  check "relative paths: exit status 1 (got $status)" test "$status" = 1
  for n in plain.avi "日本語.avi" "it's \$HOME & 100%.avi"; do
    check "relative paths: '$n' converted into out" probe_ok "$work/out/${n%.avi}.wmv" "$in/$n"
  done
  "$wine" "$cli" --no-such-option >/dev/null 2>&1
  check "usage error gives status 2" test $? = 2
}

section_guards() {
  echo "== brevanta-cli's own guards on Windows"
  ensure_installed
  ensure_inputs
  # A batch file as the encoder: cmd.exe would read the line again, "&" in a name starting a command.
  printf '@echo off\r\necho ran>"%%~dp0ran.txt"\r\n' >"$work/wrap.bat"
  "$wine" "$cli" --encoder "$(winpath "$work/wrap.bat")" "$(winpath "$in/plain.avi")" >"$work/bat.out" 2>&1
  status=$?
  check "an --encoder that is a batch file is a usage error (status $status)" test "$status" = 2
  check "  that says why (cmd.exe reads the line again)" grep -q "batch file, which Windows hands to cmd.exe" "$work/bat.out"
  check "  and nothing of it ran" test ! -e "$work/ran.txt"
  out=$("$wine" "$cli" '/?' 2>&1 | tr -d '\r')
  check "/? shows the usage text" grep -q "^Usage: brevanta-cli" <<<"$out"

  # The console: names through the wide-text call, whatever the console's code page. A file that
  # is not a video is named in its failure line; a converted one shows only in the progress
  # line, which a short encode may end before it is drawn.
  printf 'not a video\n' >"$in/Ωμέγα – Жар-птица (text).avi"
  script -qec "$(printf '%q ' "$wine" "$cli" "$(winpath "$in/Ωμέγα – Жар-птица (text).avi")")" /dev/null \
    >"$work/console.out" 2>&1 </dev/null
  rm -f "$in/Ωμέγα – Жар-птица (text).avi"
  check "in a console, a Greek and Cyrillic name shows as itself" grep -q "Ωμέγα – Жар-птица" "$work/console.out"
  # Wine's console draws bytes one by one, with its own escapes between: "Î" (Ω's first byte read
  # in the console's code page) is the sign.
  check "  and never as its UTF-8 bytes in the console's code page" test -z "$(grep -F 'Î' "$work/console.out")"

  # Names a Linux share may hold: those Windows keeps for devices and those it forbids. Every one is
  # in the report, converted or refused with its reason.
  names_dir=$work/names
  mkdir -p "$names_dir"
  odd_names=(CON.avi nul.avi aux.avi COM1.avi LPT1.avi 'a?b.avi' 'a*b.avi' 'a"b.avi' 'a|b.avi' 'a<b>.avi' 'a\b.avi')
  for n in "${odd_names[@]}" plain.avi; do cp "$in/plain.avi" "$names_dir/$n"; done
  "$wine" "$cli" --json "$(winpath "$names_dir")" >"$work/names.json" 2>"$work/names.err"
  check "a folder of ${#odd_names[@]} such names and one plain: every file in the report" \
    test "$(json_count converted "$work/names.json")/$(json_count refused "$work/names.json")" = "1/${#odd_names[@]}"
  check "  each refusal with its reason, none called missing" python3 -c '
import json, sys
ok = True
for line in open(sys.argv[1], encoding="utf-8"):
    o = json.loads(line)
    if o["status"] == "refused":
        ok &= o["reason"] != "" and "does not exist" not in o["reason"]
        print("      %s: %s" % (o["input"], o["reason"]))
sys.exit(not ok)' "$work/names.json"
  "$wine" "$cli" --json "$(winpath "$names_dir")\\CON.avi" "$(winpath "$names_dir")\\a:b.avi" >"$work/named.json" 2>/dev/null
  check "named one by one, a device name is refused as one, not as missing" grep -q "keeps for a device" "$work/named.json"
  check "  and a colon as naming a stream" grep -q "naming a stream" "$work/named.json"
  printf 'not a folder\n' >"$work/temp-file"
  with_temp "$(winpath "$work/no-such-temp")" "$work/temp-missing.json" --json "$(winpath "$in/plain.avi")"
  with_temp "$(winpath "$work/temp-file")" "$work/temp-file.json" --json "$(winpath "$in/plain.avi")"
  check "TEMP missing: the reason names it in words" python3 -c '
import json, sys
r = json.loads(open(sys.argv[1], encoding="utf-8").readline())["reason"]
sys.exit(not ("no-such-temp" in r and "system error" not in r))' "$work/temp-missing.json"
  check "TEMP a file: the reason says so" grep -q 'temp-file is a file, not a folder' "$work/temp-file.json"

  # A TEMP others may change is not used; the clean-up of abandoned run folders never leaves TEMP:
  # Wine's symbolic links stand where Windows has junctions.
  mkdir -p "$work/open-temp" && chmod 0777 "$work/open-temp"
  with_temp "$(winpath "$work/open-temp")" "$work/open-temp.json" --json "$(winpath "$in/plain.avi")"
  check "a TEMP others may write to is not used, and the program says so" \
    grep -q "can be written by other users" "$work/open-temp.json.err"
  check "  the file is converted all the same" test "$(json_count converted "$work/open-temp.json")" = 1
  linked=$work/linked-temp
  mkdir -p "$linked/brevanta-run-old" "$linked/brevanta-run-theirs" "$work/outside/docs" "$work/outside/evil"
  echo mine >"$work/outside/docs/mine.txt"
  echo mine >"$work/outside/evil/mine.txt"
  : >"$linked/brevanta-run-old/run.lock"
  ln -s "$work/outside/docs" "$linked/brevanta-run-old/docs"
  ln -s "$work/outside/evil" "$linked/brevanta-run-evil"
  : >"$linked/brevanta-run-theirs/run.lock"
  chown -R 65534:65534 "$linked/brevanta-run-theirs"
  touch -h -d '2 hours ago' "$linked/brevanta-run-old" "$linked/brevanta-run-evil" "$linked/brevanta-run-theirs"
  with_temp "$(winpath "$linked")" "$work/linked.json" --json "$(winpath "$in/plain.avi")"
  check "abandoned run folders: the file is converted" test "$(json_count converted "$work/linked.json")" = 1
  check "  a folder a run folder links to keeps everything in it" test -f "$work/outside/docs/mine.txt"
  check "  a link named as a run folder: what it leads to stays" test -f "$work/outside/evil/mine.txt"
  check "  the abandoned folder is emptied, its link kept as a link" \
    test "$(ls -A "$linked/brevanta-run-old" 2>/dev/null | tr '\n' ' ')" = "docs " -o ! -e "$linked/brevanta-run-old"
  check "  another user's run folder stays" test -f "$linked/brevanta-run-theirs/run.lock"

  # Two runs into one output folder at once: each replaces outputs the other has just written, and
  # holds them open a moment to check them. Neither may call that a failure.
  shared=$work/shared
  mkdir -p "$shared/src" "$shared/out"
  for i in 1 2 3 4 5 6 7; do cp "$in/plain.avi" "$shared/src/f$i.avi"; done
  both_ok=0
  for round in 1 2 3 4 5; do
    rm -f "$shared/out"/*
    "$wine" "$cli" --quiet --jobs 2 --output-dir "$(winpath "$shared/out")" "$(winpath "$shared/src")" \
      >"$shared/a.out" 2>&1 &
    first=$!
    "$wine" "$cli" --quiet --jobs 2 --output-dir "$(winpath "$shared/out")" "$(winpath "$shared/src")" \
      >"$shared/b.out" 2>&1
    second=$?
    wait "$first" && [ "$second" = 0 ] && [ "$(ls "$shared/out" | grep -c '\.wmv$')" = 7 ] && both_ok=$((both_ok + 1))
    grep -h '^failed' "$shared/a.out" "$shared/b.out" | head -n 2 | sed 's/^/      /'
  done
  check "two runs into one output folder, 5 rounds: both end with 0 every time ($both_ok of 5)" test "$both_ok" = 5

  # An output another program holds open: that file fails, saying why in the system's words and
  # what became of the unfinished output; the file in the way stays as it was.
  mkdir -p "$work/held"
  echo "the user's own" >"$work/held/plain.wmv"
  x86_64-w64-mingw32-gcc-posix -O1 -o "$work/holdfile.exe" "$here/holdfile.c" -lshell32
  "$wine" "$work/holdfile.exe" "$(winpath "$work/held/plain.wmv")" "$(winpath "$work/held.marker")" 60 &
  local holder=$!
  until_true 60 test -e "$work/held.marker"
  "$wine" "$cli" --json --output-dir "$(winpath "$work/held")" "$(winpath "$in/plain.avi")" >"$work/held.json" 2>/dev/null
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  check "an output another program holds open: failed, the cause and the unfinished output said" python3 -c '
import json, sys
o = json.loads(open(sys.argv[1], encoding="utf-8").readline())
r = o["reason"]
print("      " + r)
sys.exit(not (o["status"] == "failed" and "could not be renamed to" in r and "held\\plain.wmv: " in r
              and "The unfinished output was removed." in r and "muxing overhead" not in r))' "$work/held.json"
  check "  the file in the way is as it was, and nothing else is left" \
    test "$(cat "$work/held/plain.wmv")" = "the user's own" -a "$(ls -A "$work/held")" = plain.wmv

  # A killed run's unfinished outputs: the next run writing into that folder removes them, and
  # only them (an empty one is no encoder's; another name is the user's).
  rm -f "$shared/out"/*
  printf 'left by a killed run' >"$shared/out/f1.unfinished-Ab12Cd.wmv"
  : >"$shared/out/f2.unfinished-Zz99Yy.wmv"
  printf 'mine' >"$shared/out/f3.unfinished.wmv"
  "$wine" "$cli" --quiet --output-dir "$(winpath "$shared/out")" "$(winpath "$shared/src/f1.avi")" >/dev/null 2>&1
  check "a killed run's unfinished output goes with the next run into its folder" \
    test ! -e "$shared/out/f1.unfinished-Ab12Cd.wmv" -a -s "$shared/out/f1.wmv"
  check "  an empty one and a name of the user's stay" \
    test -e "$shared/out/f2.unfinished-Zz99Yy.wmv" -a -e "$shared/out/f3.unfinished.wmv"
}

section_formats() {
  echo "== The built-in encoder reads every format Debian's FFmpeg writes into AVI"
  ensure_installed
  # One AVI for each video and each audio encoder of Debian's FFmpeg that the AVI muxer takes,
  # converted by brevanta-cli.exe and by the Linux brevanta-cli: the same files must convert.
  formats=$work/formats
  rm -rf "$formats"
  made=$(bash "$here/format-set.sh" "$formats/set")
  cp -r "$formats/set" "$formats/windows"
  "$wine" "$cli" --jobs 2 --json "$(winpath "$formats/windows")" >"$formats/windows.json" 2>"$formats/windows.err"
  windows_ok=$(converted_names "$formats/windows.json")
  note "Windows: $(wc -l <<<"$windows_ok") of $made formats converted"
  # The formats whose only decoders wrap an outside library the Windows build leaves out (see
  # toolchain.sh): AV1 (dav1d) and JPEG XL (libjxl).
  outside_library="libaom-av1.avi librav1e.avi libsvtav1.avi libjxl.avi"
  linux_cli=${BREVANTA_LINUX_CLI:-$root/build/bin/brevanta-cli}
  if [ -x "$linux_cli" ]; then
    cp -r "$formats/set" "$formats/linux"
    "$linux_cli" --jobs 2 --json "$formats/linux" >"$formats/linux.json" 2>"$formats/linux.err"
    linux_ok=$(converted_names "$formats/linux.json")
    note "Linux: $(wc -l <<<"$linux_ok") of $made formats converted"
    only_linux=$(comm -23 <(echo "$linux_ok") <(echo "$windows_ok") | grep -vxF -f <(tr ' ' '\n' <<<"$outside_library"))
    only_windows=$(comm -13 <(echo "$linux_ok") <(echo "$windows_ok"))
    check "Windows converts every format Linux converts, but those of outside libraries" test -z "$only_linux"
    for f in $only_linux; do
      note "$f: $(tr -d '\r' <"$formats/windows.err" | grep -m1 -F "$f")"
    done
    check "Windows converts nothing Linux refuses" test -z "$only_windows"
  else
    fail "no Linux brevanta-cli at $linux_cli to compare with (build it, or name it in BREVANTA_LINUX_CLI)"
  fi
}

section_stopping() {
  echo "== Stopping brevanta-cli mid-run"
  ensure_installed
  mkdir -p "$work/slow"
  make_avi "$work/slow/minute.avi" 60
  # Ten minutes, copied rather than encoded: an encoder left running would still be busy long after
  # the checks below have looked.
  ffmpeg -nostdin -hide_banner -loglevel error -stream_loop 9 -i "$work/slow/minute.avi" -c copy -y "$work/slow/slow.avi"
  rm "$work/slow/minute.avi"
  stop_case ctrl-c
  stop_case taskkill
  stop_case sigkill

  echo "== An encoder wrapper that starts another process"
  x86_64-w64-mingw32-gcc-posix -O2 -municode -static -o "$work/wrapper.exe" "$here/encoderwrapper.c"
  # The wrapper starts the ffmpeg.exe beside it: the toolchain's, the one the programs embed.
  eval "$(bash "$here/toolchain.sh" paths)"
  cp "$FFMPEG_EXE" "$work/ffmpeg.exe"
  rm -f "$work/slow/"*.wmv
  "$wine" "$cli" --encoder "$(winpath "$work/wrapper.exe")" "$(winpath "$work/slow/slow.avi")" >"$work/wrapper.out" 2>&1 &
  pid=$!
  if wait_for_encoder; then
    pause_encoders
    kill -KILL "$pid"
    ended_within 30 "$pid"
    resume_encoders
  fi
  wait "$pid" 2>/dev/null
  check "wrapper: the encoder it started is gone with the program" no_encoder_within 5

  echo "== The encoder in TEMP cannot be replaced during a run"
  # Every file of a run starts the same ffmpeg.exe again: between two starts nobody may rename
  # it away or write over it (Linux-side writes bypass Windows sharing, so Windows' cmd tries).
  rm -f "$work/slow/"*.wmv
  touch "$work/sharing-start" # run folders left by the killed runs above are older
  "$wine" "$cli" "$(winpath "$work/slow/slow.avi")" >"$work/sharing.out" 2>&1 &
  pid=$!
  if wait_for_encoder; then
    pause_encoders
    running=$(find "$drive_c/users" -path '*brevanta-run-*' -name ffmpeg.exe -newer "$work/sharing-start" -print -quit)
    if [ -n "$running" ]; then
      before=$(sha256sum <"$running")
      target=$(winpath "$running")
      "$wine" cmd /c copy /y "$(winpath "$work/wrapper.exe")" "$target" >/dev/null 2>&1
      "$wine" cmd /c move /y "$target" "$target.moved" >/dev/null 2>&1
      check "another process can neither write over nor rename the encoder" \
        bash -c '[ -f "$1" ] && [ ! -e "$1.moved" ] && [ "$(sha256sum <"$1")" = "$2" ]' _ "$running" "$before"
    else
      fail "the encoder is in a run folder of TEMP"
    fi
    resume_encoders
  fi
  kill -INT "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

section_window() {
  echo "== brevanta.exe, its window"
  ensure_installed
  # Driven as a user drives it: clicks at the controls' designed places (client pixels, the design's
  # twips over 15), typing, Enter and Alt+F4; every step waits on what it leads to.
  win=$work/window
  mkdir -p "$win/in" "$win/out dir"
  # Names a user types: blanks, quotes, $, & and %; the sources differ so each output is its own.
  make_avi "$win/in/first clip.avi" 2
  make_avi "$win/in/it's \$HOME & 100%.avi" 3
  make_avi "$win/in/third (beside).avi" 2
  out_folder="$(winpath "$win/out dir")\\"


  # First start: choose the folder option (after trying the other), type the folder, add, convert.
  if start_window; then
    pass "the window appears"
    click "${beside_source_at[@]}"
    check "choosing \"Save results in folder of original file\" stores it" until_true 20 reg_is Option2 True
    click "${into_folder_at[@]}"
    check "choosing \"Save results to this folder:\" stores it" until_true 20 reg_is Option1 True
    click "${folder_text_at[@]}"
    xdotool key ctrl+a
    xdotool type --delay 10 "$out_folder"
    check "the typed output folder is stored as typed ($out_folder)" until_true 20 reg_is "Output Folder" "$out_folder"
    check "a file added through \"Add AVI File(s)\" with a typed path" add_by_dialog "$win/in/first clip.avi"
    touch "$win/before-run"
    check "\"Start Converting\" ends with one message box (Done.)" convert "$win/out dir/first clip.wmv"
    check "the output in the chosen folder is wmv2 + two-channel WMA of the source's length" \
      probe_ok "$win/out dir/first clip.wmv" "$win/in/first clip.avi"
    check "no encoder left in TEMP after the run" test -z "$(encoders_in_temp_since "$win/before-run")"
    import -window "$main" "$work/window.png" 2>/dev/null && note "screenshot: $work/window.png"
    check "closed by Alt+F4, the program ends" close_window
    check "the registry holds the choices: Output Folder, Option1 True, Option2 False" \
      choices_are "$out_folder" True False
  else
    fail "the window appears"
  fi
  end_window

  # Second start: nothing chosen, the file lands in the restored folder; then the other option.
  if start_window; then
    check "restarted: a second file added" add_by_dialog "$win/in/it's \$HOME & 100%.avi"
    check "restarted: converted without choosing again" convert "$win/out dir/it's \$HOME & 100%.wmv"
    check "restarted: the output is in the restored folder" \
      probe_ok "$win/out dir/it's \$HOME & 100%.wmv" "$win/in/it's \$HOME & 100%.avi"
    click "${beside_source_at[@]}"
    check "restarted: the other option stored (Option1 False, Option2 True), the folder kept" \
      until_true 20 choices_are "$out_folder" False True
    close_window
  else
    fail "the window appears again"
  fi
  end_window

  # Third start: the source's folder is restored; the start and the close leave the store as it was.
  stored_before=$("$wine" reg query "$store" 2>/dev/null | tr -d '\r')
  if start_window; then
    check "third start: a file added" add_by_dialog "$win/in/third (beside).avi"
    check "third start: converted" convert "$win/in/third (beside).wmv"
    check "third start: the output is beside its source, as restored" \
      probe_ok "$win/in/third (beside).wmv" "$win/in/third (beside).avi"
    check "third start: nothing lands in the folder of before" test ! -e "$win/out dir/third (beside).wmv"
    close_window
    check "a start and a close leave the stored choices as they were" \
      test "$("$wine" reg query "$store" 2>/dev/null | tr -d '\r')" = "$stored_before"
  else
    fail "the window appears a third time"
  fi
  end_window
}

section_verdict() {
  echo "== The verdict's words: notes from the source's own facts, reasons naming the user's file"
  ensure_installed
  local v=$work/verdict
  mkdir -p "$v/in" "$v/lines" "$v/window"
  make_avi "$v/in/whole.avi" 4
  make_avi "$v/in/cut in half.avi" 4
  truncate -s $(($(stat -c %s "$v/in/cut in half.avi") / 2)) "$v/in/cut in half.avi"
  # A program writing AVI to a pipe cannot go back to finish its header.
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=160x120:rate=25:duration=4" \
    -f lavfi -i "sine=duration=4" -c:v mpeg4 -c:a mp2 -f avi pipe:1 >"$v/in/written to a pipe.avi"
  # Every length field at its largest: more than any file of this size could hold.
  make_avi "$v/in/header beyond a day.avi" 4
  python3 - "$v/in/header beyond a day.avi" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
def most(at):
    data[at:at + 4] = b"\xff\xff\xff\xff"
avih = data.find(b"avih")
most(avih + 8)       # the frame time
most(avih + 8 + 16)  # the frame count
at = data.find(b"strh")
while at >= 0:
    most(at + 8 + 32)
    at = data.find(b"strh", at + 4)
open(path, "wb").write(data)
PY
  printf 'this is not a video\n' >"$v/in/not a video.avi"
  cp "$v/in/cut in half.avi" "$v/window/cut in half.avi"

  "$wine" "$cli" --json "$(winpath "$v/in")" >"$v/verdict.json" 2>"$v/verdict.err"
  status=$?
  "$wine" "$cli" --jobs 1 --output-dir "$(winpath "$v/lines")" "$(winpath "$v/in")" >"$v/lines.out" 2>&1
  check "one failed, so exit status 1 (got $status)" test "$status" = 1
  check "each source's verdict and note in --json and in the lines, by the source's own facts" python3 -c '
import json, sys
want = {  # name: status, the start of the note or reason, what it must not hold
    "whole.avi": ("converted", "", ()),
    "cut in half.avi": ("converted", "the source ends early: its streams end at 0:0", ()),
    "written to a pipe.avi": ("converted", "the source\x27s header was never finished", ()),
    "header beyond a day.avi": ("converted", "the source\x27s header gives ", ()),
    "not a video.avi": ("failed", "The encoder failed (exit status 1). ",
                        ("\\\\.\\", "pipe:", "ffmpeg version", "muxing overhead", "\\\\")),
}
lines = open(sys.argv[2], encoding="utf-8").read().replace("\r", "")
ok = True
seen = set()
for line in open(sys.argv[1], encoding="utf-8"):
    o = json.loads(line)
    name = o["input"].replace("\\", "/").rsplit("/", 1)[-1]
    seen.add(name)
    status, start, never = want[name]
    words = o["note"] if status == "converted" else o["reason"]
    good = o["status"] == status and words.startswith(start) and (words == "") == (start == "")
    good &= not any(n in words for n in never)
    if name == "header beyond a day.avi":
        good &= "more than this file can hold, so that length was ignored" in words
    if name == "not a video.avi":
        good &= "not a video.avi: Invalid data found when processing input" in words
    # The lines say the same: the note after the converted line, the reason under the failed one.
    if status == "converted" and o["note"]:
        good &= ("; note: " + o["note"]) in lines
    if status == "failed":
        good &= ("not a video.avi: Invalid data found when processing input") in lines
    print("      %s %s: %s" % (o["status"], name, words or "(no note)"))
    ok &= good
sys.exit(not (ok and seen == set(want)))' "$v/verdict.json" "$v/lines.out"
  check "  the whole source's output is wmv2 + two-channel WMA of its length" probe_ok "$v/in/whole.wmv" "$v/in/whole.avi"
  check "  the cut one's holds what is left of it, about 2 of the 4 s" python3 -c '
import subprocess, sys
d = float(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                          sys.argv[1]], capture_output=True, text=True).stdout or 0)
sys.exit(not 1.5 <= d <= 2.5)' "$v/in/cut in half.wmv"
  check "  and the failed one left nothing" test ! -e "$v/in/not a video.wmv"
  # A closed standard error ends nothing: every file is reported, the status says how they went.
  rm -f "$v/in"/*.wmv
  "$wine" "$cli" --json "$(winpath "$v/in")" >"$v/closed.json" 2>&-
  status=$?
  check "standard error closed: all 5 files in --json, status 1 as the files went (got $status)" \
    test "$(json_count converted "$v/closed.json")/$(json_count failed "$v/closed.json")/$status" = 4/1/1

  # The window says the same in its "Done." box: the note in its details, which Ctrl+C copies.
  if start_window; then
    click "${beside_source_at[@]}"
    check "the window: a cut source added" add_by_dialog "$v/window/cut in half.avi"
    : >"$v/window-box.txt"
    check "  converted, with one message box (Done.)" convert "$v/window/cut in half.wmv" "$v/window-box.txt"
    sed 's/^/      /' "$v/window-box.txt"
    check "  whose words hold Done. and the note naming the file" python3 -c '
import sys
text = open(sys.argv[1], encoding="utf-8").read()
sys.exit(not ("Done." in text and "cut in half.avi" in text
              and "the source ends early: its streams end at 0:0" in text))' "$v/window-box.txt"
    close_window
  else
    fail "the window appears for the verdict's words"
  fi
  end_window
}

section_uninstall() {
  echo "== Installing and uninstalling while Brevanta runs"
  ensure_installed
  ensure_older_installer
  ensure_window_settings
  # A running program keeps its files: the installer and the uninstaller say so, offer to retry and
  # change nothing until it has ended; a silent run stops with status 2.
  settings_before=$(reg_text "$settings_key")
  files_before=$(files_of "$installed")
  setup_pid=
  if start_window; then
    install_silently "$setup"
    check "a silent install over the running program stops (status $?)" test $? = 2
    check "  and changes nothing" unchanged
    install_silently "$older_setup"
    check "so does the older version's (status $?)" test $? = 2
    check "  and changes nothing" unchanged
    uninstall_in_place "$installed_win"
    check "a silent uninstall while it runs stops (status $?)" test $? = 2
    check "  and changes nothing" unchanged

    # As a user sees it: the licence and the folder accepted, then the installer's question.
    "$wine" "$setup" >"$work/setup-interactive.log" 2>&1 &
    setup_pid=$!
    for page in "License Agreement" "Installation Folder"; do
      until_true 60 setup_page "$page" &&
        press_until 60 "$(visible "^$setup_title: $page\$")" off_page "$page"
    done
    if until_true 120 box_shown; then
      pass "the installer says Brevanta is running and offers to retry"
      import -window root "$work/installer-running.png" 2>/dev/null && note "screenshot: $work/installer-running.png"
      check "  nothing changed while it asks" unchanged
      box=$(setup_box)
      check "Retry while Brevanta still runs asks again" asks_again "$box"
      check "  nothing changed" unchanged
      check "closed by Alt+F4, the program ends" close_window
      box=$(setup_box)
      press_until 60 "$box" window_gone "$box"
      check "Retry once it has ended installs" until_true 300 setup_page Completed
      press_until 60 "$(visible "^$setup_title: Completed\$")" setup_ended
      wait "$setup_pid"
      check "the installer ends with status 0 (got $?)" test $? = 0
      check "one entry, version $version" entry_is "$version" "$installed_win"
      check "exactly this version's files" installed_as_staged "$installed"
    else
      fail "the installer says Brevanta is running and offers to retry"
      note "windows: $(for w in $(visible .); do printf '[%s] ' "$(xdotool getwindowname "$w")"; done)"
    fi
  else
    fail "the window appears for the installer's checks"
  fi
  end_window
  [ -z "$setup_pid" ] || setup_ended || { kill "$setup_pid"; wait "$setup_pid" 2>/dev/null; }
  check "the settings the window stored stay" test -n "$settings_before" -a "$(reg_text "$settings_key")" = "$settings_before"

  echo "== A copy of the installed folder, uninstalled"
  # Its uninstaller empties that copy alone: the entry and the link lead to the installed one.
  cp -a "$installed" "$drive_c/Stray copy"
  "$wine" 'C:\Stray copy\uninstall.exe' /S
  timeout 300 /usr/lib/wine/wineserver -w
  check "the copy is removed, the installed folder kept" test ! -e "$drive_c/Stray copy" -a -f "$installed/brevanta.exe"
  check "  and its entry" entry_is "$version" "$installed_win"
  check "  and its Start menu link" link_leads_to "$installed_win"

  echo "== Moved by /D to another folder, then uninstalled, silently"
  # The folder above the program's is not there before: the installer makes it.
  moved_win='C:\Program Files\Vidéo Tools 日本\Brevanta'
  moved="$drive_c/Program Files/Vidéo Tools 日本/Brevanta"
  install_silently "$setup" "$moved_win"
  check "/D=$moved_win installs there (status $?)" test $? = 0
  check "one entry, in that folder" entry_is "$version" "$moved_win"
  check "exactly this version's files there" installed_as_staged "$moved"
  check "the copy in Program Files is gone" test ! -e "$installed"
  check "the Start menu link starts the moved brevanta.exe" link_leads_to "$moved_win"
  out=$("$wine" "$moved_win\\brevanta-cli.exe" --version 2>&1 | tr -d '\r')
  check "the moved brevanta-cli.exe says $version ($out)" grep -q -- "$version" <<<"$out"
  check "the settings stay" test "$(reg_text "$settings_key")" = "$settings_before"
  "$wine" "$moved_win\\uninstall.exe" /S
  timeout 300 /usr/lib/wine/wineserver -w
  check "the uninstaller removes the program's folder" test ! -e "$moved"
  check "  and the empty folder it made above it" test ! -e "$(dirname "$moved")" -a -d "$drive_c/Program Files"
  check "  the Start menu link" test ! -e "$link"
  check "  and the entry in Programs and Features" test -z "$(brevanta_entries)"
  check "  and keeps the user's settings ($settings_key)" \
    test -n "$settings_before" -a "$(reg_text "$settings_key")" = "$settings_before"
}

chosen=("${@:-${sections[@]}}")
for name in "${chosen[@]}"; do
  [[ " ${sections[*]} " == *" $name "* ]] || { echo "no section $name; the sections: ${sections[*]}" >&2; exit 2; }
done
# The older installer is made beside the sections before its own.
[[ " ${chosen[*]} " == *" installer "* || " ${chosen[*]} " == *" uninstall "* ]] && start_older_installer
for name in "${sections[@]}"; do
  [[ " ${chosen[*]} " == *" $name "* ]] && "section_$name"
done

echo "== $failures failed"
# An exit status wraps at 256.
exit $((failures > 100 ? 100 : failures))
