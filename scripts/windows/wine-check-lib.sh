# The Wine check's helpers, sourced by wine-check.sh: its report, the paths and registry of
# the prefix, the sources it converts, the encoders it watches and the windows it drives.
# Every function reads the variables wine-check.sh sets before it calls them.

failures=0
pass() { printf 'PASS  %s\n' "$*"; }
fail() { printf 'FAIL  %s\n' "$*"; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
note() { printf '      %s\n' "$*"; }

winpath() { printf 'Z:%s' "${1//\//\\}"; }

until_true() { # until_true SECONDS COMMAND...: polls the command until it succeeds
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < until)) || return 1
    sleep 0.2
  done
}

# ---- Installing, upgrading and removing ----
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

make_avi() { # make_avi PATH SECONDS
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=160x120:rate=25:duration=$2" \
    -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=$2" -c:v mpeg4 -c:a pcm_s16le -ac 1 \
    -shortest -y "$1"
}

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

# TEMP as a batch file sets it (Wine sets every program's TEMP from its registry).
with_temp() { # with_temp TEMP-PATH OUT ARG...: brevanta-cli.exe with that TEMP; its status
  local temp=$1 out=$2 line a
  shift 2
  line="@\"$cli\""
  for a in "$@"; do line+=" \"$a\""; done
  printf '@set TEMP=%s\r\n%s\r\n@exit /b %%errorlevel%%\r\n' "$temp" "$line" >"$work/with-temp.bat"
  "$wine" cmd /c "$(winpath "$work/with-temp.bat")" >"$out" 2>"$out.err"
}

converted_names() { python3 -c '
import json, os, sys
for line in sys.stdin:
    o = json.loads(line)
    if o["status"] == "converted":
        print(os.path.basename(o["input"].replace("\\", "/")))' <"$1" | sort; }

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

# ---- The window ----
program="C:\\Program Files\\Brevanta\\brevanta.exe"
store='HKCU\Software\Tavorin\Brevanta'
add_files_at=(136 196) start_at=(268 390) idle_at=(268 423) # "Add AVI File(s)", "Start Converting", the bar
folder_text_at=(245 312) into_folder_at=(100 275) beside_source_at=(100 349) # Text1, Option1, Option2
add_dialog='^Add File\(s\) - Hold Ctrl or Shift to select multiple files$'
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
end_window() { # end_window: a program a check could not close is ended, so the next start is alone
  program_ended || { "$wine" taskkill /F /IM brevanta.exe >/dev/null 2>&1; wait "$window_pid" 2>/dev/null; }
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
convert() { # convert OUTPUT [TEXTS]: "Start Converting", the output made, the run's one message box
  # (Done.) closed; with TEXTS, each box's words as Ctrl+C copies them (title, text, details) go there
  local box boxes=0 made=false
  click "${start_at[@]}"
  until_true 180 has_other_window || return 1
  # The run's first message comes after its one file has ended.
  [ -s "$1" ] && made=true
  [ -e "$work/window-done.png" ] || import -window root "$work/window-done.png" 2>/dev/null
  while box=$(other_window); do
    boxes=$((boxes + 1))
    note "message box: $(xdotool getwindowname "$box" 2>/dev/null)"
    if [ -n "${2:-}" ]; then
      printf '' | xclip -selection clipboard
      xdotool windowactivate --sync "$box" key ctrl+c 2>/dev/null || xdotool key ctrl+c
      until_true 10 clipboard_filled
      xclip -o -selection clipboard 2>/dev/null | tr -d '\r' >>"$2"
    fi
    xdotool key Return
    until_true 30 window_gone "$box" || return 1
  done
  # A failed file adds its own box before "Done.".
  [ "$boxes" = 1 ] && $made
}
clipboard_filled() { [ -n "$(xclip -o -selection clipboard 2>/dev/null)" ]; }
encoders_in_temp_since() { find "$drive_c/users" -ipath '*/temp/*' -iname ffmpeg.exe -newer "$1" 2>/dev/null; }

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
