#!/usr/bin/env bash
# Live capture benchmark: SkelvarCaptureTool against `tcpdump -w -` (written to /dev/null) on a veth
# pair in a network namespace of the benchmark's own, at five loads, and on the
# namespace's loopback device at a sixth; the fifth ("stop, …") stops both captures within
# 10 ms of the last frame sent, and ours must lose nothing; the sixth ("big, …") carries a
# TCP transfer whose frames are longer than a packet record holds, and ours must count
# (kept + lost) every frame tcpdump captures.
# A row (1 to 6) after the seconds runs that load alone.
# With "hold" in place of the seconds it runs the hold benchmark instead: the tool held
# while the device's buffer drops frames, its stop's kept + lost against tcpdump's file,
# each kept frame checked by its number and stamp as the window's buffer holds it, rounds
# of ten runs each; "plant" after the rounds puts a frame stamped after the stop into each
# run's buffer, which the check must fail.
# tcpdump is installed here, for the benchmark only.
# Usage: bench/live_capture_bench.sh [build-folder] [seconds-per-size [row] | hold [rounds [plant]]]
set -euo pipefail
# Every word is checked before anything runs: one the benchmark does not take is refused.
most=3
[ "${2:-}" != hold ] || most=4
if [ $# -gt "$most" ]; then
  echo "live_capture_bench.sh: too many words: usage: bench/live_capture_bench.sh [build-folder] [seconds-per-size [row] | hold [rounds [plant]]]" >&2
  exit 2
fi
build=${1:-build-bench}
seconds=${2:-3}
third=${3:-}
fourth=${4:-}

if [ "$seconds" = hold ]; then
  case "$third" in
    "" | [1-9] | [1-9][0-9] | [1-9][0-9][0-9] | 1000) ;;
    *) echo "live_capture_bench.sh: the rounds are a whole number from 1 to 1000, not \"$third\"" >&2; exit 2 ;;
  esac
  case "$fourth" in
    "" | plant) ;;
    *) echo "live_capture_bench.sh: after the rounds only \"plant\" may follow, not \"$fourth\"" >&2; exit 2 ;;
  esac
else
  case "$third" in
    "" | [1-6]) ;;
    *) echo "live_capture_bench.sh: the row is 1 to 6, not \"$third\"" >&2; exit 2 ;;
  esac
fi

if ! command -v tcpdump >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends tcpdump >/dev/null
fi

# The benchmark ends what it started (tcpdump, the capture tool) and removes the folder of
# its own that takes what the run writes, on every way out, a signal included. A signal to
# this script is passed on to it, and the script ends once the benchmark has.
end_bench() {
  trap '' INT TERM HUP
  local running
  running=$(jobs -p)
  [ -z "$running" ] || kill -"$1" $running 2>/dev/null || true
  wait || true
}
trap 'end_bench TERM' EXIT
trap 'end_bench INT; exit 130' INT
trap 'end_bench TERM; exit 143' TERM
trap 'end_bench HUP; exit 129' HUP
if [ "$seconds" = hold ]; then
  "$build/bench/LiveHoldBench" "${third:-1}" ${fourth:+"$fourth"} &
else
  "$build/bench/LiveCaptureBench" "$seconds" ${third:+"$third"} &
fi
status=0
wait $! || status=$?
exit "$status"
