#!/bin/bash
# The README's picture of carvelin-view: the demo job while it is being
# written (its last contour just digitized, the end record still to come),
# as the page shows it in headless Chromium; with "labels", the same job
# with the elevations, names and the withdrawn road of "Elevations and
# names"; with "calibration", the calibration panel of "Taking a job to
# GIS and CAD" over the demo job placed by its four corners, the grid on.
#   scripts/view-screenshot.sh [BUILD] [PICTURE] [labels|calibration]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
picture=${2:-doc/view.png}
work=$(mktemp -d)
view=""
trap 'kill $view 2>/dev/null; rm -rf "$work"' EXIT
grep -v '^EOF' samples/demo.asc >"$work/Carvelin.asc"
if [ "${3:-}" = labels ]; then
  printf '%s\r\n' 'feature,kind,x,y,elevation,name,withdrawn' '2,line,9.056,2.949,,,yes' \
    '3,well symbol,4.147,4.896,,MW-1,' '4,well symbol,6.704,5.97,,MW-2,' '6,contour,3.099,3.948,110,,' \
    '7,contour,3.198,5.945,120,,' >"$work/Carvelin.asc.attributes.csv"
fi
ready="return carvelinView.settled() && carvelinView.features() === 8"
if [ "${3:-}" = calibration ]; then
  printf '%s\n' '#CRS: EPSG:32614' 'mapX,mapY,sourceX,sourceY,enable,dX,dY,residual' '633400,3567500,1,1,1,0,0,0' \
    '639496,3567500,11,1,1,0,0,0' '639496,3572378,11,9,1,0,0,0' '633400,3572376.8,1,9,1,0,0,0' \
    '#fit:affine' >"$work/Carvelin.asc.points"
  ready="if (!window.shot && window.carvelinCalibration) { carvelinCalibration.open(true); document.getElementById('grid').checked = true; carvelinView.redraw(); window.shot = true; } $ready && carvelinCalibration.version() > 0"
fi
(cd "$work" && exec "$build/carvelin-view" --listen 127.0.0.1:0) >"$work/address" &
view=$!
for _ in $(seq 50); do
  [ -s "$work/address" ] && break
  sleep 0.1
done
/usr/bin/python3 src/testing/browser.py --shot "$(head -n 1 "$work/address")" "$picture" "$ready"
echo "Taken: $picture"
