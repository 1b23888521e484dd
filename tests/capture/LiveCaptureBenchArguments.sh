#!/usr/bin/env bash
# The live capture benchmark refuses, with status 2 and before it runs or installs
# anything, every word it does not take. A build folder without the benchmarks lets the
# words it does take fail later, with another status; a tcpdump of the test's own keeps
# the benchmark from installing one.
script=$1
missing=$(mktemp -d)
tools=$(mktemp -d)
trap 'rm -rf "$missing" "$tools"' EXIT
printf '#!/bin/sh\nexit 0\n' >"$tools/tcpdump"
chmod +x "$tools/tcpdump"
export PATH="$tools:$PATH"
failed=0
check() {
  local want=$1
  shift
  local status=0
  "$script" "$@" >/dev/null 2>&1 || status=$?
  if { [ "$want" = refused ] && [ $status -ne 2 ]; } || { [ "$want" = taken ] && [ $status -eq 2 ]; }; then
    echo "FAILED: live_capture_bench.sh $* gave status $status (want $want)"
    failed=$((failed + 1))
  fi
}
check refused "$missing" hold 2 plant extra
check refused "$missing" hold 2 extra
check refused "$missing" hold 0
check refused "$missing" 3 1 extra
check refused "$missing" 3 7
check taken "$missing" hold 2 plant
check taken "$missing" 3 1
[ $failed -eq 0 ] && echo "7 passed, 0 failed" || echo "$((7 - failed)) passed, $failed failed"
exit $((failed != 0))
