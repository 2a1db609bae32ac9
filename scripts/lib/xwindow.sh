# Sourced by the check scripts: a virtual display whose screen, with the pointer drawn in, can
# be read from a file, and the Brevanta window on it.

# Starts Xvfb on a free display; sets XDISPLAY_NUMBER, DISPLAY and XSCREEN_FILE (XWD format).
# The caller ends it with stop_display.
start_display() {
  local fbdir=$1 n
  mkdir -p "$fbdir"
  for n in $(seq 70 99); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 800x600x24 -fbdir "$fbdir" -nolisten tcp >"$fbdir/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local tries
    for tries in $(seq 100); do
      [ -S "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if [ -S "/tmp/.X11-unix/X$n" ]; then
      XDISPLAY_NUMBER=$n
      export DISPLAY=":$n"
      XSCREEN_FILE=$fbdir/Xvfb_screen0
      return 0
    fi
  done
  echo "no virtual display could be started" >&2
  return 1
}

stop_display() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
}

# Waits up to 60 s for the visible window titled "Brevanta"; sets WINDOW, X, Y, WIDTH, HEIGHT.
wait_for_window() {
  WINDOW=$(timeout 60 xdotool search --sync --onlyvisible --name '^Brevanta$' | head -n 1) || true
  [ -n "$WINDOW" ] || { echo "the Brevanta window did not appear" >&2; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
}
