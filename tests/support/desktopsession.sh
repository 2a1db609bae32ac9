#!/usr/bin/env bash
# Runs a test program on a desktop of its own: an X server (Xvfb) and a D-Bus session whose
# accessibility bus is switched on, as a screen reader switches it on. What the program hands
# the window system and the accessibility bus can then be read back from outside. Nothing of
# the machine's own display or session is used.
set -euo pipefail

for tool in Xvfb dbus-run-session dbus-send; do
  if ! command -v "$tool" >/dev/null; then
    echo "desktopsession: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display and writes its number once it takes connections.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
read -r number <"$work/display" || true
if [ -z "${number:-}" ]; then
  echo "desktopsession: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

mkdir -m 700 "$work/runtime"
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"
unset WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS
# The accessibility bus starts on demand; its switch is what toolkits read to know that
# assistive technology is listening.
dbus-run-session -- bash -c '
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
  "$@"' desktopsession "$@"
