#!/bin/sh
# Runs a test binary under wine with its output in a file, and prints the
# file once the binary has ended.
#   run_under_wine.sh WINE64 TEST_EXE [ARGS...]
# A program that wine starts for a test (or on a test's behalf) keeps the
# descriptors it was given, and ctest waits until the last holder of a test's
# output pipe has closed it, up to the test's time-out: with the output in a
# file only the binary itself is waited for. A binary that has printed its
# last line ("test binary ended: ...", tests/windows_main) is given 60 s to
# end, and one still running after 270 s is ended before ctest's own limit
# of 300 s, so that its output is shown either way; both are said.
set -u
wine=$1
shift
out=$(mktemp)
"$wine" "$@" >"$out" 2>&1 &
pid=$!
started=$(date +%s)
last_line_at=
while kill -0 "$pid" 2>/dev/null; do
  now=$(date +%s)
  if [ -z "$last_line_at" ] && grep -q '^test binary ended: ' "$out"; then last_line_at=$now; fi
  if [ -n "$last_line_at" ] && [ $((now - last_line_at)) -ge 60 ]; then
    echo "run_under_wine: the binary had not ended 60 s after its last line; it was ended" >>"$out"
    kill -9 "$pid" 2>/dev/null
    break
  fi
  if [ $((now - started)) -ge 270 ]; then
    echo "run_under_wine: the binary had not ended after 270 s; it was ended" >>"$out"
    kill -9 "$pid" 2>/dev/null
    break
  fi
  sleep 0.2
done
wait "$pid"
status=$?
cat "$out"
rm -f "$out"
exit "$status"
