#!/bin/sh
# Installs the Debian packages a make target needs: "build" what building
# the programs takes (make demo, programs, install), "package" that and what
# packing them takes, "fuzz" that and clang, "test" (the default) all that
# the tests and benchmarks run besides. As root it installs what is
# missing; as anyone else it names the command to run.
set -eu
set=${1:-test}
# The build: the compiler, the libraries the programs link, GoogleTest and
# Google Benchmark for the test and benchmark binaries, python3 for the
# view's page embedded in the program; Eigen for the fits of control points;
# libxml2 for the GeoPackage's layer styles.
packages="cmake g++ make pkg-config python3 libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev"
packages="$packages libcairo2-dev zlib1g-dev libgdal-dev libgeos-dev libproj-dev libpq-dev libsqlite3-dev"
packages="$packages libcpp-httplib-dev nlohmann-json3-dev libeigen3-dev libxml2-dev"
# make package: dpkg-shlibdeps (dpkg-dev) and file find what the programs link.
packing="dpkg-dev file"
case $set in
  build) ;;
  package) packages="$packages $packing" ;;
  # make fuzz: clang with its libFuzzer and sanitizer runtimes.
  fuzz) packages="$packages clang libclang-rt-dev" ;;
  test)
    # The end-to-end tests' terminal and tracer, and the readers that check
    # the outputs (hp2xx, rsvg-convert, ogrinfo, ezdxf).
    packages="$packages tmux strace hp2xx librsvg2-bin gdal-bin python3-ezdxf"
    # QGIS, run headless, opens the styled GeoPackages and draws them.
    packages="$packages python3-qgis qgis-providers"
    # The README's example of carvelin-view's HTTP interface.
    packages="$packages curl"
    # The tests of PostGIS output: a throwaway server made by pg_virtualenv.
    packages="$packages postgresql postgresql-common postgis"
    # carvelin-view's tests: headless Chromium driven through chromedriver
    # by python3-selenium.
    packages="$packages chromium chromium-driver python3-selenium"
    # The tests of carvelin-view's features service: a QGIS layer on it,
    # headless (QGIS's OAPIF provider is in qgis-providers).
    packages="$packages python3-qgis qgis-providers"
    # The package's test packs it and checks it with lintian; the README's
    # commands and the PostGIS tests run in a network namespace of their own
    # (ip, of iproute2, brings its loopback up).
    packages="$packages $packing lintian iproute2"
    ;;
  *)
    echo "usage: install-deps.sh [build | package | fuzz | test]" >&2
    exit 2
    ;;
esac
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $package"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root, or with sudo: apt-get install -y$missing" >&2
  exit 1
fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq $missing >/dev/null
