# Shell functions for the checks that drive a viewer in a real X window (sourced, not run).

# Starts Xvfb on a free display (Xvfb picks it and reports it through -displayfd), waits until it
# answers, exports DISPLAY and sets XVFB_PID. -noreset: the server does not start over when its
# last client (the check that it answers) goes, which would refuse the next one for a moment. A server that does not answer within 10 s is ended
# and another one started (twice at most). $1: a folder for its files; $2: the screen size; any
# further arguments go to Xvfb.
start_xvfb() {
  local attempt
  for attempt in 1 2 3; do
    rm -f "$1/display"
    Xvfb -displayfd 3 -screen 0 "${2:-1024x768}x24" -nolisten tcp -noreset "${@:3}" 3>"$1/display" 2>"$1/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do
      [ -s "$1/display" ] && DISPLAY=":$(head -n1 "$1/display")" xdotool getdisplaygeometry >/dev/null 2>&1 &&
        break
      sleep 0.1
    done
    if [ -s "$1/display" ] && DISPLAY=":$(head -n1 "$1/display")" xdotool getdisplaygeometry >/dev/null 2>&1; then
      export DISPLAY=":$(head -n1 "$1/display")"
      return 0
    fi
    stop_xvfb
  done
  echo "Xvfb did not start"
  cat "$1/xvfb.log"
  return 1
}

# Ends the Xvfb of start_xvfb, if any, without waiting for it longer than 2 s.
stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  for _ in $(seq 20); do
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=""
}

# Prints the id of the first visible window whose name matches, waiting up to 20 s.
wait_for_window() {
  local id=""
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "window '$1' did not appear" >&2
  return 1
}

# Waits until window $1 shows the same picture twice in a row, a tenth of a second apart (what was
# painted has reached the screen), for up to 20 s.
wait_until_still() {
  local previous="" current
  for _ in $(seq 100); do
    if current=$(import -window "$1" rgb:- 2>/dev/null | md5sum) && [ "$current" = "$previous" ]; then
      return 0
    fi
    previous=$current
    sleep 0.1
  done
  echo "window $1 did not come to rest" >&2
  return 1
}

# Presses Alt+F4 in window $2 and expects process $1 to end within 10 s with exit status 0.
close_with_alt_f4() {
  local pid=$1 win=$2 status=0
  xdotool windowfocus --sync "$win"
  xdotool key alt+F4
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then echo "viewer did not end on Alt+F4"; return 1; fi
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { echo "viewer exit status $status"; return 1; }
}
