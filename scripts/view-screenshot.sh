#!/bin/bash
# The README's picture of carvelin-view: the demo job while it is being
# written (its last contour just digitized, the end record still to come),
# as the page shows it in headless Chromium.
#   scripts/view-screenshot.sh [BUILD] [PICTURE]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
picture=${2:-doc/view.png}
work=$(mktemp -d)
view=""
trap 'kill $view 2>/dev/null; rm -rf "$work"' EXIT
grep -v '^EOF' samples/demo.asc >"$work/Carvelin.asc"
(cd "$work" && exec "$build/carvelin-view" --listen 127.0.0.1:0) >"$work/address" &
view=$!
for _ in $(seq 50); do
  [ -s "$work/address" ] && break
  sleep 0.1
done
/usr/bin/python3 src/testing/browser.py --shot "$(head -n 1 "$work/address")" "$picture" \
  "return carvelinView.settled() && carvelinView.features() === 8"
echo "Taken: $picture"
