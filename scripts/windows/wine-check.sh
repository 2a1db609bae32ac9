#!/usr/bin/env bash
# Runs the Windows build as a Windows user would, under Wine in a private prefix on a virtual
# display, and checks what it does. Every check is reported as PASS or FAIL; the status is the
# number of failures (0: all passed).
#
# usage: wine-check.sh [BUILD_DIR]   (default $BREVANTA_WINDOWS_BUILD_DIR or <project>/build-windows;
#                                    packages read from $BREVANTA_WINDOWS_DIST or dist/)
# Environment: BREVANTA_WINE_WORK (default BUILD_DIR/wine-check), kept for inspection.
# Whatever ends it (a signal included), it leaves no Wine process and no Xvfb behind.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-${BREVANTA_WINDOWS_BUILD_DIR:-$root/build-windows}}" && pwd)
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

failures=0
pass() { printf 'PASS  %s\n' "$*"; }
fail() { printf 'FAIL  %s\n' "$*"; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
note() { printf '      %s\n' "$*"; }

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
winpath() { printf 'Z:%s' "${1//\//\\}"; }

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
make_older_installer >"$work/older.log" 2>&1 &
older_pid=$!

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
# Tests that are not built for Windows, and why, are listed in tests/CMakeLists.txt.
tests=("$build"/tst_*.exe)
check "the engine's tests were built (${#tests[@]})" test -e "${tests[0]}"
for t in "${tests[@]}"; do
  [ -e "$t" ] || continue
  n=$(basename "$t" .exe)
  if timeout 600 "$wine" "$t" -o "$work/$n.txt,txt" >/dev/null 2>&1; then
    pass "$n"
  else
    fail "$n"
    grep -E '^(FAIL|   Loc|QFATAL)' "$work/$n.txt" | head -n 12 | sed 's/^/      /'
  fi
done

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
# entry in Programs and Features.
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevanta'
settings_key='HKCU\Software\Tavorin\Brevanta'
installed="$drive_c/Program Files/Brevanta"
installed_win='C:\Program Files\Brevanta'
link="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Brevanta.lnk"

# NSIS takes /D= and _?= only unquoted and last, running to the end of the command line; wine
# joins its arguments with single blanks and quotes those holding one, so a folder is passed
# as its words.
in_words() { # in_words TEXT: sets the array words
  read -r -a words <<<"$1"
}
install_silently() { # install_silently SETUP [FOLDER]: the installer's exit status
  local words=()
  [ -z "${2:-}" ] || in_words "/D=$2"
  timeout 600 "$wine" "$1" /S "${words[@]}"
}
uninstall_in_place() { # uninstall_in_place FOLDER: run where it is, waited for; its exit status
  local words=()
  in_words "_?=$1"
  timeout 600 "$wine" "$1\\uninstall.exe" /S "${words[@]}"
}
# reg prints into a pipe in the console's code page (437 with an English locale).
reg_text() { "$wine" reg query "$@" 2>/dev/null | iconv -f IBM437 -t UTF-8 | tr -d '\r'; }
# One key's values as `reg query` lists them, read through an export: `reg query` writes in the
# console's code page, which has no Japanese ("日本" comes out as "??").
reg_values() {
  local file=$work/reg-values.reg
  rm -f "$file"
  "$wine" reg export "$1" "$(winpath "$file")" /y >/dev/null 2>&1 || return 1
  python3 - "$file" <<'PY'
import re, sys
unescape = lambda text: re.sub(r'\\(.)', r'\1', text)
for line in open(sys.argv[1], encoding="utf-16").read().splitlines():
    m = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
    if not m:
        continue
    name, value = unescape(m.group(1)), m.group(2)
    if value.startswith('"'):
        print("    %s    REG_SZ    %s" % (name, unescape(value[1:-1])))
    elif value.startswith("dword:"):
        print("    %s    REG_DWORD    0x%x" % (name, int(value[6:], 16)))
PY
}
brevanta_entries() { # the keys of every Programs and Features entry named Brevanta, either hive or view
  local k
  for k in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
           'HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall' \
           'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'; do
    reg_text "$k" /s | awk '/^HKEY/ { key = $0 } $1 == "DisplayName" && $3 ~ /^Brevanta/ { print key }'
  done
}
entry_is() { # entry_is VERSION WINDOWS-FOLDER [STAGE]: the one entry, as Programs and Features shows it
  local entries reg kib bad=0 name want got staged=${3:-$stage}
  entries=$(brevanta_entries)
  [ "$(wc -l <<<"$entries")" = 1 ] && [ "$entries" = "HKEY_LOCAL_MACHINE\\${uninstall_key#HKLM\\}" ] ||
    { note "entries: $(tr '\n' ' ' <<<"$entries")"; return 1; }
  reg=$(reg_values "$uninstall_key")
  # Its size in KiB, file by file, as the installer counts it.
  kib=$(find "$staged" -type f -printf '%s\n' | awk '{ k += int(($1 + 1023) / 1024) } END { print k }')
  for name in DisplayName=Brevanta "DisplayVersion=$1" Publisher=Tavorin "DisplayIcon=$2\\brevanta.exe,0" \
              "InstallLocation=$2" "UninstallString=\"$2\\uninstall.exe\"" "EstimatedSize=$(printf '0x%x' "$kib")"; do
    want=${name#*=}
    name=${name%%=*}
    got=$(sed -n "s/^    $name    REG_[A-Z_]*    //p" <<<"$reg")
    [ "$got" = "$want" ] || { note "$name is '$got', not '$want'"; bad=1; }
  done
  return "$bad"
}
files_of() { # files_of FOLDER: each file's hash and name, but the uninstaller's
  (cd "$1" && find . -type f ! -path ./uninstall.exe -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}
installed_as_staged() { # installed_as_staged FOLDER: the packed files exactly, and the uninstaller
  [ -f "$1/uninstall.exe" ] && diff <(files_of "$1") <(files_of "$stage") >"$work/installed.diff"
}
link_leads_to() { # link_leads_to WINDOWS-FOLDER: the Start menu link starts its brevanta.exe
  [ -f "$link" ] && python3 -c '
import sys
data, want = open(sys.argv[1], "rb").read(), sys.argv[2]
sys.exit(not any(want in data[i:].decode("utf-16-le", "ignore") for i in (0, 1)))' "$link" "$1\\brevanta.exe"
}

echo "== The installer: an older version, then this one over it, silently"
wait "$older_pid"
older_pid=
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
cli="C:\\Program Files\\Brevanta\\brevanta-cli.exe"

echo "== brevanta-cli on hostile names"
in=$work/in
mkdir -p "$in/sub dir" "$work/out"
make_avi() { # make_avi PATH SECONDS
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=160x120:rate=25:duration=$2" \
    -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=$2" -c:v mpeg4 -c:a pcm_s16le -ac 1 \
    -shortest -y "$1"
}
names=("plain.avi" "with space.avi" "it's \$HOME & 100%.avi" "Ωμέγα – Жар-птица.avi" "日本語.avi"
       "sub dir/nested (1).avi" "beside.avi")
for n in "${names[@]}"; do make_avi "$in/$n" 2; done
make_avi "$in/long.avi" 3
echo "old output" >"$in/beside.wmv"              # a source beside its own .wmv: replaced
printf 'this is not a video\n' >"$in/notes.avi"  # fails, the rest goes on
cp "$in/plain.avi" "$in/PLAIN.avi"               # one output for both: the later is refused
expected_ok=$(( ${#names[@]} + 1 ))

probe_ok() { # probe_ok WMV SOURCE; the output's letter case is Windows' to choose
  local got want
  set -- "$(find "$(dirname "$1")" -maxdepth 1 -iname "$(basename "$1")" -print -quit)" "$2"
  [ -n "$1" ] || return 1
  got=$(ffprobe -v error -show_entries stream=codec_name,channels -of csv=p=0 "$1" | sort | tr '\n' ' ')
  want=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$2")
  local have
  have=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1")
  [[ $got == *"wmv2"* && $got == *"wmav2,2"* ]] \
    && awk -v a="$want" -v b="$have" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.5) }'
}
json_count() { # json_count STATUS FILE: objects with that status; a line that is not one counts -1000
  python3 -c '
import json, sys
n = 0
for line in sys.stdin:
    if not line.strip():
        continue
    try:
        n += json.loads(line).get("status") == sys.argv[1]
    except ValueError:
        n -= 1000
print(n)' "$1" <"$2"
}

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

echo "== brevanta-cli's own guards on Windows"
# A batch file as the encoder: cmd.exe would read the line again, "&" in a name starting a command.
printf '@echo off\r\necho ran>"%%~dp0ran.txt"\r\n' >"$work/wrap.bat"
"$wine" "$cli" --encoder "$(winpath "$work/wrap.bat")" "$(winpath "$in/plain.avi")" >"$work/bat.out" 2>&1
status=$?
check "an --encoder that is a batch file is a usage error (status $status)" test "$status" = 2
check "  that says why (cmd.exe reads the line again)" grep -q "batch file, which Windows hands to cmd.exe" "$work/bat.out"
check "  and nothing of it ran" test ! -e "$work/ran.txt"
out=$("$wine" "$cli" '/?' 2>&1 | tr -d '\r')
check "/? shows the usage text" grep -q "^Usage: brevanta-cli" <<<"$out"

# The console: names through the wide-text call, whatever the console's code page.
script -qec "$(printf '%q ' "$wine" "$cli" "$(winpath "$in/Ωμέγα – Жар-птица.avi")")" /dev/null \
  >"$work/console.out" 2>&1 </dev/null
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

# TEMP as a batch file sets it (Wine sets every program's TEMP from its registry).
with_temp() { # with_temp TEMP-PATH OUT ARG...: brevanta-cli.exe with that TEMP; its status
  local temp=$1 out=$2 line a
  shift 2
  line="@\"$cli\""
  for a in "$@"; do line+=" \"$a\""; done
  printf '@set TEMP=%s\r\n%s\r\n@exit /b %%errorlevel%%\r\n' "$temp" "$line" >"$work/with-temp.bat"
  "$wine" cmd /c "$(winpath "$work/with-temp.bat")" >"$out" 2>"$out.err"
}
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

echo "== The built-in encoder reads every format Debian's FFmpeg writes into AVI"
# One AVI for each video and each audio encoder of Debian's FFmpeg that the AVI muxer takes,
# converted by brevanta-cli.exe and by the Linux brevanta-cli: the same files must convert.
formats=$work/formats
rm -rf "$formats"
made=$(bash "$here/format-set.sh" "$formats/set")
cp -r "$formats/set" "$formats/windows"
"$wine" "$cli" --jobs 2 --json "$(winpath "$formats/windows")" >"$formats/windows.json" 2>"$formats/windows.err"
converted_names() { python3 -c '
import json, os, sys
for line in sys.stdin:
    o = json.loads(line)
    if o["status"] == "converted":
        print(os.path.basename(o["input"].replace("\\", "/")))' <"$1" | sort; }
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

echo "== Stopping brevanta-cli mid-run"
mkdir -p "$work/slow"
make_avi "$work/slow/minute.avi" 60
# Ten minutes, copied rather than encoded: an encoder left running would still be busy long after
# the checks below have looked.
ffmpeg -nostdin -hide_banner -loglevel error -stream_loop 9 -i "$work/slow/minute.avi" -c copy -y "$work/slow/slow.avi"
rm "$work/slow/minute.avi"
# Wine's tasklist lists nothing; its processes show their Windows command lines to ps. Only this
# prefix's count: other programs on the machine may run an ffmpeg.exe of their own.
encoder_pids() {
  local pid args re='^([a-z]:\\[^ ]*\\)?ffmpeg\.exe'
  while read -r pid args; do
    [[ ${args,,} =~ $re ]] || continue
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done < <(ps -eo pid=,args=)
}
encoders() { encoder_pids | wc -l; }
# A paused encoder cannot finish its file while a check acts on its run, however fast the machine
# is; an end sent to it meanwhile takes effect as it goes on.
paused=()
pause_encoders() {
  paused=($(encoder_pids))
  ((${#paused[@]} == 0)) || kill -STOP "${paused[@]}"
}
resume_encoders() {
  local p
  for p in $(encoder_pids); do
    [[ " ${paused[*]} " == *" $p "* ]] && kill -CONT "$p"
  done
  paused=()
}
ended_within() { # ended_within SECONDS PID
  local until=$((SECONDS + $1))
  while kill -0 "$2" 2>/dev/null; do
    ((SECONDS < until)) || return 1
    sleep 0.2
  done
}
wait_for_encoder() {
  local until=$((SECONDS + 60))
  while ((SECONDS < until)); do
    [ "$(encoders)" -gt 0 ] && return 0
    sleep 0.2
  done
  return 1
}
no_encoder_within() { # no_encoder_within SECONDS
  local until=$((SECONDS + $1))
  while ((SECONDS < until)); do
    [ "$(encoders)" = 0 ] && return 0
    sleep 0.2
  done
  [ "$(encoders)" = 0 ]
}
stop_case() { # stop_case HOW
  rm -f "$work/slow/"*.wmv "$work/slow/".*.wmv* 2>/dev/null
  "$wine" "$cli" "$(winpath "$work/slow/slow.avi")" >"$work/stop-$1.out" 2>&1 &
  local pid=$!
  wait_for_encoder || { fail "$1: no encoder started"; kill -9 "$pid"; return; }
  pause_encoders
  case $1 in
    ctrl-c) kill -INT "$pid" ;;
    taskkill) "$wine" taskkill /F /IM brevanta-cli.exe >/dev/null 2>&1 ;;
    sigkill) kill -KILL "$pid" ;;
  esac
  ended_within 30 "$pid"
  resume_encoders
  wait "$pid"
  local status=$?
  check "$1: no ffmpeg.exe left running" no_encoder_within 5
  local left
  left=$(ls -A "$work/slow" | grep -v '^slow\.avi$' | tr '\n' ' ')
  if [ "$1" = ctrl-c ]; then
    check "$1: exit status 130 (got $status)" test "$status" = 130
    check "$1: nothing left beside the source ($left)" test -z "$left"
  else
    check "$1: what is left is plainly unfinished ($left)" \
      bash -c '[ -z "$1" ] || ! grep -qE "(^| )slow\.wmv( |$)" <<<"$1"' _ "$left"
  fi
}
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

echo "== brevanta.exe, its window"
# Driven as a user drives it: clicks at the controls' designed places (client pixels, the design's
# twips over 15), typing, Enter and Alt+F4; every step waits on what it leads to.
program="C:\\Program Files\\Brevanta\\brevanta.exe"
store='HKCU\Software\Tavorin\Brevanta'
add_files_at=(136 196) start_at=(268 390) idle_at=(268 423) # "Add AVI File(s)", "Start Converting", the bar
folder_text_at=(245 312) into_folder_at=(100 275) beside_source_at=(100 349) # Text1, Option1, Option2
add_dialog='^Add File\(s\) - Hold Ctrl or Shift to select multiple files$'
win=$work/window
mkdir -p "$win/in" "$win/out dir"
# Names a user types: blanks, quotes, $, & and %; the sources differ so each output is its own.
make_avi "$win/in/first clip.avi" 2
make_avi "$win/in/it's \$HOME & 100%.avi" 3
make_avi "$win/in/third (beside).avi" 2
out_folder="$(winpath "$win/out dir")\\"

until_true() { # until_true SECONDS COMMAND...: polls the command until it succeeds
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < until)) || return 1
    sleep 0.2
  done
}
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
other_window() { # the first visible window of ours that is not the main one (message boxes)
  local w
  for w in $(visible '^(Brevanta|Application Error)'); do
    [ "$w" != "$main" ] && { echo "$w"; return 0; }
  done
  return 1
}
has_other_window() { other_window >/dev/null; }
no_window() { [ -z "$(visible "$1")" ]; }
window_shown() { [ -n "$(visible "$1")" ]; }
window_gone() { ! xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; }
reg_value() { # reg_value NAME: the text stored under the name
  "$wine" reg query "$store" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^    $1    REG_SZ    //p"
}
reg_is() { [ "$(reg_value "$1")" = "$2" ]; }
choices_are() { # choices_are FOLDER OPTION1 OPTION2
  [ "$(reg_value "Output Folder")" = "$1" ] && [ "$(reg_value Option1)" = "$2" ] && [ "$(reg_value Option2)" = "$3" ]
}
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
program_ended() { ! kill -0 "$window_pid" 2>/dev/null; }

window_or_end() { window_shown '^Brevanta$' || program_ended || window_shown '^Application Error$'; }
start_window() { # start_window: the program started, $main its window
  local started=$SECONDS
  "$wine" "$program" >>"$work/window.log" 2>&1 &
  window_pid=$!
  main=
  # Waited for as long as the program runs: how long a start takes is the machine's load (two
  # cores shared with builds, Wine's first font scan), not a fault, and a fixed minute failed a
  # run now and then with the program still starting. Its end, or ten minutes, is a failure.
  local box tries=0
  until_true 600 window_or_end
  # One start in a hundred draws the home page, which Wine has no browser to open: the program
  # says so in its error report box before the window shows, and goes on once it is closed.
  while box=$(visible '^Application Error$' | head -n1) && [ -n "$box" ] && ((tries++ < 3)); do
    note "a start-up error box, closed as a user would: $(xdotool getwindowname "$box" 2>/dev/null)"
    xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
    until_true 30 window_gone "$box"
    until_true 600 window_or_end
  done
  main=$(visible '^Brevanta$' | head -n1)
  if [ -n "$main" ]; then
    ((SECONDS - started < 60)) || note "the window took $((SECONDS - started)) s to appear"
    return 0
  fi
  # What the screen held instead, for the FAIL line that follows.
  kill -0 "$xvfb_pid" 2>/dev/null || note "the virtual display has ended"
  program_ended && note "brevanta.exe has ended: $(tail -c 300 "$work/window.log" | tr '\n' ' ')"
  note "windows: $(for w in $(visible .); do printf '[%s] ' "$(xdotool getwindowname "$w")"; done)"
  import -window root "$work/no-window-$SECONDS.png" 2>/dev/null && note "screenshot: $work/no-window-$SECONDS.png"
  return 1
}
close_window() { # close_window: Alt+F4, as a user closes it; the program ends
  click "${idle_at[@]}"
  xdotool key alt+F4
  until_true 30 program_ended
}
add_by_dialog() { # add_by_dialog LINUX-PATH: "Add AVI File(s)", the path typed, Enter
  click "${add_files_at[@]}"
  until_true 30 window_shown "$add_dialog" || return 1
  xdotool type --delay 10 "$(winpath "$1")"
  xdotool key Return
  until_true 30 no_window "$add_dialog"
}
convert() { # convert OUTPUT: "Start Converting", the output made, the run's one message box (Done.) closed
  local box boxes=0 made=false
  click "${start_at[@]}"
  until_true 180 has_other_window || return 1
  # The run's first message comes after its one file has ended.
  [ -s "$1" ] && made=true
  [ -e "$work/window-done.png" ] || import -window root "$work/window-done.png" 2>/dev/null
  while box=$(other_window); do
    boxes=$((boxes + 1))
    note "message box: $(xdotool getwindowname "$box" 2>/dev/null)"
    xdotool key Return
    until_true 30 window_gone "$box" || return 1
  done
  # A failed file adds its own box before "Done.".
  [ "$boxes" = 1 ] && $made
}
encoders_in_temp_since() { find "$drive_c/users" -ipath '*/temp/*' -iname ffmpeg.exe -newer "$1" 2>/dev/null; }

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
program_ended || { "$wine" taskkill /F /IM brevanta.exe >/dev/null 2>&1; wait "$window_pid" 2>/dev/null; }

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
program_ended || { "$wine" taskkill /F /IM brevanta.exe >/dev/null 2>&1; wait "$window_pid" 2>/dev/null; }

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
program_ended || { "$wine" taskkill /F /IM brevanta.exe >/dev/null 2>&1; wait "$window_pid" 2>/dev/null; }

echo "== Installing and uninstalling while Brevanta runs"
# A running program keeps its files: the installer and the uninstaller say so, offer to retry and
# change nothing until it has ended; a silent run stops with status 2.
settings_before=$(reg_text "$settings_key")
files_before=$(files_of "$installed")
unchanged() {
  [ -f "$installed/uninstall.exe" ] && [ "$(files_of "$installed")" = "$files_before" ] &&
    entry_is "$version" "$installed_win" >/dev/null
}
setup_title="Brevanta $version Setup" # its pages add ": <page>"; its message boxes have it alone
setup_page() { window_shown "^$setup_title: $1\$"; }
setup_box() { visible "^$setup_title\$" | head -n1; }
box_shown() { [ -n "$(setup_box)" ]; }
box_other_than() { local box; box=$(setup_box); [ -n "$box" ] && [ "$box" != "$1" ]; }
off_page() { ! setup_page "$1"; }
press_until() { # press_until SECONDS WINDOW COMMAND...: Return (its default button) until COMMAND holds
  # A page or box may show its title before it takes keys: a Return that changed nothing is sent
  # again. Each one sent early only moves on to the step the next one is meant for.
  local until=$((SECONDS + $1)) window=$2
  shift 2
  while ((SECONDS < until)); do
    [ -n "$window" ] && xdotool windowfocus "$window" 2>/dev/null && xdotool key Return
    until_true 3 "$@" && return 0
  done
  return 1
}
setup_ended() { ! kill -0 "$setup_pid" 2>/dev/null; }
asks_again() { press_until 60 "$1" window_gone "$1" && until_true 60 box_other_than "$1"; } # asks_again BOX: Retry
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
program_ended || { "$wine" taskkill /F /IM brevanta.exe >/dev/null 2>&1; wait "$window_pid" 2>/dev/null; }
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

echo "== $failures failed"
# An exit status wraps at 256.
exit $((failures > 100 ? 100 : failures))
