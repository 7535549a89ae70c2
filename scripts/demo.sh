#!/bin/bash
# Starts the simulated tablet on the sample map and the program on its port,
# with the live view of the job's file beside them. The tablet sends
# DEMO_RATE reports a second (2 unless set), so that each screen of the
# walk-through stays long enough to be read; DEMO_RATE=1000000 runs it at once.
set -euo pipefail
build=${1:-build}
rate=${DEMO_RATE:-2}
sim_output=$(mktemp)
view_output=$(mktemp)
started=$(mktemp)
"$build/tablet-sim" --rate "$rate" samples/demo.tablet >"$sim_output" &
sim=$!
view=""
trap 'kill $sim $view 2>/dev/null; rm -f "$sim_output" "$view_output" "$started"' EXIT
for _ in $(seq 50); do
  device=$(head -n 1 "$sim_output")
  [ -n "$device" ] && break
  sleep 0.1
done
if [ -z "${device:-}" ]; then
  echo "the simulated tablet did not start" >&2
  exit 1
fi
# The jobs' files go into a directory of their own, where each file this
# run wrote is drawn once it is over, whatever name the operator gave it;
# what other commands left there (pictures, GIS files) stays as it is.
output=demo-output
mkdir -p "$output"
build=$(cd "$build" && pwd)
# The live view on its usual port, or on a free one when that is taken.
for listen in 127.0.0.1:8765 127.0.0.1:0; do
  (cd "$output" && exec "$build/carvelin-view" --listen "$listen") >"$view_output" 2>/dev/null &
  view=$!
  for _ in $(seq 50); do
    [ -s "$view_output" ] || ! kill -0 $view 2>/dev/null && break
    sleep 0.1
  done
  [ -s "$view_output" ] && break
  view=""
done
address=""
[ -n "$view" ] && address=$(head -n 1 "$view_output")
echo "Simulated tablet on $device: answer 1 at the port prompt."
[ -n "$address" ] && echo "Watch the job grow in a browser: $address"
# The title screen takes the whole terminal: the lines above stay until
# the reader has taken them in.
read -r -p "Press Enter to start carvelin. " _ || true
(cd "$output" && "$build/carvelin" --com1 "$device")
find "$output" -maxdepth 1 -type f -newer "$started" ! -name '*.svg' -print | sort |
  while read -r file; do "$build/carvelin-plot" "$file" -o "$file.svg"; done
[ -z "$address" ] && exit 0
echo "The job stays in view at $address"
read -r -p "Press Enter to end the demo and its view. " _ || true
