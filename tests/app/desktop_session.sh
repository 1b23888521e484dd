#!/usr/bin/env bash
# Drives the real program on an X server of its own (Xvfb) with real key and mouse
# events: the adapter chooser of a first launch closes with Escape, the application
# window with its menu bar appears, the About window
# and the Preferences dialog open from their menus, Escape closes the dialog, and Ctrl+Q
# quits with exit status 0. Screenshots go to the output folder.
# Usage: desktop_session.sh <program> <output folder>
# Exits 77 (skipped) when Xvfb, xdotool, xprop, xwininfo or import are missing.
set -uo pipefail

program=$1
out=$2
for tool in Xvfb xdotool xprop xwininfo import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
mkdir -p "$out" "$work/home"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && import -window root "$out/failure.png" 2>/dev/null
  [ -f "$work/app.err" ] && sed -n 1,40p "$work/app.err"
  exit 1
}

# A free display number, chosen by the server itself.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# The server writes its display number once it takes connections: wait for that while it
# runs, up to a bound a busy machine keeps.
for _ in $(seq 600); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/display" ] || { sed -n 1,20p "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$work/display")"
# The program starts once a client of the server's is answered there.
for _ in $(seq 600); do
  xwininfo -root >/dev/null 2>&1 && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if ! xwininfo -root >/dev/null 2>&1; then
  sed -n 1,20p "$work/xvfb.log"
  kill -0 "$xvfb_pid" 2>/dev/null && fail "Xvfb on $DISPLAY answers no client" || fail "Xvfb on $DISPLAY ended"
fi

unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
export TMPDIR="$work"
"$program" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

# The window whose name is exactly the title, waiting up to about 60 s (a sanitized
# program on busy cores starts slowly).
find_window() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
gone() {
  for _ in $(seq 150); do
    [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  return 1
}

# On a first launch the adapter chooser opens before anything else; Escape cancels it.
chooser=$(find_window "Select Adapter") || fail "no adapter chooser at the first launch"
sleep 1
import -window root "$out/adapter-chooser.png"
xdotool windowactivate --sync "$chooser" 2>/dev/null
xdotool key Escape
gone "Select Adapter" || fail "Escape did not close the adapter chooser"

# The application window, told from the splash (same title) by its window role.
main=""
for _ in $(seq 300); do
  for id in $(xdotool search --onlyvisible --name '^Skelvar$' 2>/dev/null); do
    # Not a pipe into grep -q: with pipefail, xprop cut off by grep's early end fails it.
    [[ $(xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null) == *'"application"'* ]] && main=$id
  done
  [ -n "$main" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.2
done
[ -n "$main" ] || fail "no application window"
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$WIDTH" -ge 300 ] && [ "$HEIGHT" -ge 60 ] || fail "application window is ${WIDTH}x${HEIGHT}"
import -window root "$out/launch.png"

# The menu bar is the window's top strip: File at its left end, Help at the right of
# the titles. A click opens a menu; keys choose in it once it is there. A click the window
# was not ready for yet is given again.
menu_open() {
  local id
  # A menu's window is found by no title, and it bypasses the window manager.
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [[ $(xwininfo -id "$id" 2>/dev/null) == *"Override Redirect State: yes"* ]] && return 0
  done
  return 1
}
open_menu() {
  local _ tries
  for tries in $(seq 6); do
    # The pointer rests on the title before the press, as a hand's would.
    xdotool mousemove "$1" "$2"
    sleep 0.3
    xdotool click 1
    for _ in $(seq 25); do
      menu_open && return 0
      kill -0 "$app_pid" 2>/dev/null || return 1
      sleep 0.2
    done
  done
  return 1
}
open_menu $((X + 18)) $((Y + 10)) || fail "File menu did not open"
xdotool key Up Up Return  # the last item is Quit, the one above it Preferences…
prefs=$(find_window Preferences) || fail "no Preferences dialog after File > Preferences…"
import -window root "$out/preferences.png"
xdotool key Escape
gone Preferences || fail "Escape did not close the Preferences dialog"

# Left from the first menu wraps to the last, Help, whose last item is About.
open_menu $((X + 18)) $((Y + 10)) || fail "File menu did not open"
xdotool key Left Up Return
about=$(find_window "About Skelvar") || fail "no About window from Help > About Skelvar"
sleep 0.5
import -window root "$out/about.png"

xdotool key ctrl+q
for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$app_pid" 2>/dev/null; then fail "Ctrl+Q did not quit"; fi
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
echo "desktop session OK: menus, About, Preferences, Escape and Ctrl+Q on $DISPLAY"
