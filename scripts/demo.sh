#!/bin/bash
# Starts the simulated tablet on the sample map and the program on its port.
set -euo pipefail
build=${1:-build}
sim_output=$(mktemp)
started=$(mktemp)
"$build/tablet-sim" samples/demo.tablet >"$sim_output" &
sim=$!
trap 'kill $sim 2>/dev/null; rm -f "$sim_output" "$started"' EXIT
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
# The jobs' files go into a directory of their own, where each file this
# run wrote is drawn once it is over, whatever name the operator gave it;
# what other commands left there (pictures, GIS files) stays as it is.
output=demo-output
mkdir -p "$output"
build=$(cd "$build" && pwd)
(cd "$output" && "$build/carvelin" --com1 "$device")
find "$output" -maxdepth 1 -type f -newer "$started" ! -name '*.svg' -print | sort |
  while read -r file; do "$build/carvelin-plot" "$file" -o "$file.svg"; done
