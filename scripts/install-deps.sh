#!/bin/sh
# Installs the Debian packages the build, the tests and the demo need. As
# root it installs what is missing; as anyone else it names the command to run.
set -eu
packages="cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev tmux strace hp2xx pkg-config libcairo2-dev zlib1g-dev librsvg2-bin libgdal-dev libgeos-dev libproj-dev gdal-bin python3-ezdxf libpq-dev libsqlite3-dev"
# The tests of PostGIS output: a throwaway server made by pg_virtualenv.
packages="$packages postgresql postgresql-common postgis"
# carvelin-view: its web server; its tests' browser, headless Chromium driven
# through chromedriver by python3-selenium.
packages="$packages libcpp-httplib-dev chromium chromium-driver python3-selenium"
# make package: dpkg-shlibdeps (dpkg-dev) and file find what the programs link;
# the package's test checks it with lintian.
packages="$packages dpkg-dev file lintian"
# make fuzz: clang with its libFuzzer and sanitizer runtimes.
[ "${1:-}" = fuzz ] && packages="$packages clang libclang-rt-dev"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $package"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run: sudo apt-get install -y$missing" >&2
  exit 1
fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq $missing >/dev/null
