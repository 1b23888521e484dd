#!/usr/bin/env bash
# The processor time the program uses while it sits idle at launch (no capture, no
# window but the application window), as a percentage of one core.
# Usage: idle_cpu.sh <program> [seconds (default 60)] [offscreen|xvfb (default offscreen)]
# The program runs on a private home; it is measured from /proc/<pid>/stat over the
# window after a settling time, then stopped.
set -euo pipefail

program=$1
seconds=${2:-60}
mode=${3:-offscreen}
settle=10

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$mode" = xvfb ]; then
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
  unset QT_QPA_PLATFORM
else
  export QT_QPA_PLATFORM=offscreen
fi
export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_STATE_HOME="$work/.local/state" TMPDIR="$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

"$program" >"$work/out" 2>&1 &
pid=$!
pids+=("$pid")
sleep "$settle"
kill -0 "$pid" 2>/dev/null || { echo "the program ended during start-up:"; cat "$work/out"; exit 1; }

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # utime + stime, in clock ticks
hz=$(getconf CLK_TCK)
t0=$(ticks "$pid")
s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks "$pid")
s1=$(date +%s.%N)
awk -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" -v mode="$mode" 'BEGIN {
  wall = s1 - s0
  printf "idle cpu (%s): %.2f s of processor time in %.1f s = %.2f %% of one core\n", mode, t / hz, wall, 100 * t / hz / wall
}'
