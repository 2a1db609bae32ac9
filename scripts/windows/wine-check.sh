#!/usr/bin/env bash
# Runs the Windows build as a Windows user would, under Wine in a private prefix on a virtual
# display, and checks what it does. Every check is reported as PASS or FAIL; the status is the
# number of failures (0: all passed).
#
# usage: wine-check.sh [BUILD_DIR]   (default $BREVANTA_WINDOWS_BUILD_DIR or <project>/build-windows;
#                                    packages read from dist/)
# Environment: BREVANTA_WINE_WORK (default BUILD_DIR/wine-check), kept for inspection.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-${BREVANTA_WINDOWS_BUILD_DIR:-$root/build-windows}}" && pwd)
work=${BREVANTA_WINE_WORK:-$build/wine-check}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$root/dist/Brevanta-$version-windows-x64.zip
setup=$root/dist/Brevanta-$version-setup.exe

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

rm -rf "$work"
mkdir -p "$work"
cleanup() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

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
wine_run() { "$wine" "$@"; } # exit status passes through

echo "== The engine's tests, built for Windows"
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

echo "== The installer, silently"
wine_run "$setup" /S
/usr/lib/wine/wineserver -w
installed="$drive_c/Program Files/Brevanta"
check "installed into Program Files" test -f "$installed/brevanta.exe" -a -f "$installed/brevanta-cli.exe"
link="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Brevanta.lnk"
check "Start-menu entry" test -f "$link"
check "the entry points at the installed brevanta.exe" \
  grep -q 'C:\\Program Files\\Brevanta\\brevanta.exe' <(strings -el "$link" 2>/dev/null; strings "$link")
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevanta'
reg=$("$wine" reg query "$uninstall_key" 2>/dev/null | tr -d '\r')
check "Apps & features entry with version and uninstaller" \
  bash -c 'grep -q "DisplayVersion.*'"$version"'" <<<"$1" && grep -q "UninstallString.*uninstall.exe" <<<"$1"' _ "$reg"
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

start_window() { # start_window: the program started, $main its window
  "$wine" "$program" >>"$work/window.log" 2>&1 &
  window_pid=$!
  main=
  until_true 60 window_shown '^Brevanta$' && main=$(visible '^Brevanta$' | head -n1)
  [ -n "$main" ]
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

echo "== The uninstaller, silently"
wine_run "$drive_c/Program Files/Brevanta/uninstall.exe" /S
/usr/lib/wine/wineserver -w
sleep 2
check "nothing of ours left in Program Files" test ! -e "$installed"
check "Start-menu entry removed" test ! -e "$link"
check "Apps & features entry removed" bash -c '! "$1" reg query "$2" >/dev/null 2>&1' _ "$wine" "$uninstall_key"

echo "== $failures failed"
exit "$failures"
