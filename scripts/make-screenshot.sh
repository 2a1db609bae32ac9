#!/usr/bin/env bash
# Photographs the real Brevanta window for the web site: the window on a virtual display, the
# sample files loaded with "Load Sample/Example Files", the question that follows answered No.
#   bash scripts/make-screenshot.sh [OUTPUT.png [COMMAND...]]
# OUTPUT defaults to site/screenshots/main-window.png, COMMAND to the build tree's brevanta
# (an installed one gives the installed paths; scripts/check-deb-install.sh passes its own).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
output=${1:-$root/site/screenshots/main-window.png}
shift || true
(($#)) || set -- "$root/build/bin/brevanta"
[ -x "$1" ] || [ "$1" != "$root/build/bin/brevanta" ] || { echo "no brevanta to photograph: build it first (bash scripts/setup.sh run)" >&2; exit 1; }

# shellcheck source=lib/packages.sh
source "$root/scripts/lib/packages.sh"
install_missing xvfb xdotool imagemagick >/dev/null
# shellcheck source=lib/xwindow.sh
source "$root/scripts/lib/xwindow.sh"

work=$(mktemp -d)
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT

start_display "$work/fb"
# A home of its own: no settings of the user's, so the window looks as a first start does.
mkdir -p "$work/home"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config "$@" &
app=$!
wait_for_window

# "Load Sample/Example Files" sits at (272, 216), 256 by 27 pixels, in the window.
xdotool mousemove --sync $((X + 400)) $((Y + 229)) click 1
# The question that follows is a window of its own; windows may come and go while it opens, so
# it is looked for until Escape reached it and it has gone.
answered=
for _ in $(seq 200); do
  question=$(xdotool search --onlyvisible --name '^Brevanta$' | grep -vx "$WINDOW" | head -n 1) || true
  if [ -n "$question" ]; then
    # Typed as a user types, to the window with the focus: the question, which is modal.
    xdotool key Escape
    answered=1
  elif [ -n "$answered" ]; then
    break
  fi
  sleep 0.1
done
[ -n "$answered" ] && [ -z "$question" ] || { echo "the sample question did not appear or stay answered" >&2; exit 1; }
# The pointer away from the window, so no hover colour shows.
xdotool mousemove --sync 0 0
mkdir -p "$(dirname "$output")"
import -window "$WINDOW" -strip "$output"
echo "Wrote $output ($(identify -format '%wx%h' "$output"))"
