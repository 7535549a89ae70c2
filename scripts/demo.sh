#!/bin/bash
# Starts the simulated tablet on the sample map and the program on its port.
set -euo pipefail
build=${1:-build}
sim_output=$(mktemp)
"$build/tablet-sim" samples/demo.tablet >"$sim_output" &
sim=$!
trap 'kill $sim 2>/dev/null; rm -f "$sim_output"' EXIT
for _ in $(seq 50); do
  device=$(head -n 1 "$sim_output")
  [ -n "$device" ] && break
  sleep 0.1
done
if [ -z "${device:-}" ]; then
  echo "the simulated tablet did not start" >&2
  exit 1
fi
echo "Simulated tablet on $device: answer 1 at the port prompt."
sleep 1
"$build/carvelin" --com1 "$device"
# The job's picture, unless the file was renamed or the program stopped
# before it was written.
if [ -f Carvelin.asc ]; then
  "$build/carvelin-plot" Carvelin.asc -o Carvelin.svg && echo "The job's picture: Carvelin.svg"
fi
