#!/bin/bash
# The Debian package as a user gets it: built by CPack into a temporary
# directory, read with dpkg-deb and lintian, and its programs run from an
# unpacked copy. What it must hold comes from the install() rules (a staged
# install of the same build), so a program, man page or data file added
# there is checked with no edit here.
#
#   package_test.sh BUILD_DIR VERSION CMAKE CPACK
set -euo pipefail
build=$1 version=$2 cmake=$3 cpack=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/carvelin-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Runs a command; its output is shown only when it fails.
quietly() {
  "$@" >"$work/quiet.log" 2>&1 || { cat "$work/quiet.log" >&2; return 1; }
}

# The package, and the tree the install rules make, as root would have it.
quietly "$cpack" --config "$build/CPackConfig.cmake" -B "$work/package"
deb=$work/package/carvelin_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { fail "no $(basename "$deb") among: $(ls "$work/package")"; exit 1; }
DESTDIR=$work/stage quietly "$cmake" --install "$build" --prefix /usr
dpkg-deb -x "$deb" "$work/root"
programs=$(find "$work/stage/usr/bin" -type f -printf '%f\n' | sort)
doc=./usr/share/doc/carvelin

# --- Contents: what the install rules install, man pages compressed, and
# Debian's copyright and changelog; nothing else, nowhere else.
packed=$(dpkg-deb --contents "$deb" | grep -v '^d' |
  sed -E 's/^(\S+\s+){5}//; s/ -> .*$//' | sort)
expected=$( (cd "$work/stage" && find . ! -type d | sed -E '\|^\./usr/share/man/|{/\.gz$/!s/$/.gz/}'
  echo "$doc/copyright"; echo "$doc/changelog.gz") | sort)
[ "$packed" = "$expected" ] ||
  fail "the package's files are not the install rules' ones (< packed, > installed):
$(diff <(echo "$packed") <(echo "$expected") || true)"
for program in $programs; do
  grep -qx "./usr/share/man/man1/$program.1.gz" <<<"$packed" || fail "$program has no man page"
done
# carvelin-convert's helper for the GIS outputs is no command of its own.
outside=$(grep -vE '^\./usr/(bin|share|libexec/carvelin)/' <<<"$packed" || true)
[ -z "$outside" ] || fail "files outside /usr/bin, /usr/libexec/carvelin and /usr/share: $outside"
tests=$(grep -E '_(test|tests|bench|fuzz)$' <<<"$packed" || true)
[ -z "$tests" ] || fail "tests, benchmarks or fuzz targets packed: $tests"

# --- Control data: no maintainer scripts and no conffiles (dpkg's own
# record is all that removing it has to undo); the description tells how to
# reach the tablet's port.
members=$(dpkg-deb --info "$deb" | sed -nE 's/^ +[0-9]+ bytes, +[0-9]+ lines +(\*? *\S+).*/\1/p' | sort | xargs)
[ "$members" = "control md5sums" ] || fail "control members: $members"
control=$(dpkg-deb --info "$deb" control)
grep -q "dialout" <<<"$control" || fail "the description does not name the dialout group"
depends=$(sed -n 's/^Depends: //p' <<<"$control")
# The packages Depends names, one a line, without versions.
depended=$(tr ',|' '\n' <<<"$depends" | sed -E 's/^ *//; s/[ (].*//')

# Depends names the package of every library a program links, found from
# the unpacked binaries themselves; the four the programs are built on by
# name; nothing the tests, benchmarks or builds alone need.
owner() {
  local path=$1 candidate
  for candidate in "$path" "/usr$path" "${path#/usr}"; do
    dpkg-query --search "$candidate" 2>/dev/null | sed -n '1s/:.*//p' && return
  done
  true
}
for program in $programs; do
  binary=$work/root/usr/bin/$program
  for soname in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$binary" | sed -n "s|^\s*$soname => \(\S*\).*|\1|p")
    package=$(owner "$path")
    if [ -z "$package" ]; then
      fail "$program links $soname ($path), which no Debian package holds"
    elif ! grep -qxF "$package" <<<"$depended"; then
      fail "$program links $soname of $package, missing from Depends: $depends"
    fi
  done
done
for library in 'libtinfo[0-9]+' 'libcairo[0-9]+' 'libgdal[0-9]+' 'libgeos-c1(v5)?'; do
  grep -qxE "$library" <<<"$depended" || fail "Depends lacks $library: $depends"
done
needless=$(grep -E -- '-dev$|gtest|gmock|benchmark' <<<"$depended" || true)
[ -z "$needless" ] || fail "Depends names what only the build or the tests need: $needless"

# --- The unpacked programs run: each tells its version (within 10 s, so a
# program that ignores the option fails instead of blocking the run), and
# the demo job from the packed examples converts and draws as the tested
# build does.
for program in $programs; do
  said=$(timeout 10 "$work/root/usr/bin/$program" --version 2>&1) || fail "$program --version failed: $said"
  [ "$said" = "$program $version" ] || fail "$program --version said: $said"
done
demo=$work/root${doc#.}/examples/demo.asc
while read -r program output; do
  "$work/root/usr/bin/$program" "$demo" -o "$work/packed-$output" || fail "packed $program -o $output"
  "$build/$program" "$demo" -o "$work/built-$output"
  cmp -s "$work/packed-$output" "$work/built-$output" ||
    fail "the packed $program writes another $output than the build's"
done <<'END'
carvelin-convert demo.hpgl
carvelin-plot demo.svg
END
# Through GDAL and GEOS: the two roads merge into one line; the three
# contours stay; two oil producers and a square box are the points.
quietly "$work/root/usr/bin/carvelin-convert" "$demo" -o "$work/demo.gpkg" --merge .01 ||
  fail "packed carvelin-convert -o demo.gpkg"
# The layers stand in the order they first got a feature; their styles
# are a row each in layer_styles.
layers=$(ogrinfo -ro -so -al "$work/demo.gpkg" |
  sed -nE 's/^Layer name: (.*)/\1/p; s/^Feature Count: (.*)/\1/p' | paste -d ' ' - - | sort | paste -sd ' ')
[ "$layers" = "layer_styles 2 lines 4 points 3" ] || fail "demo.gpkg holds: $layers"

# --- Debian's own checker: no error, no warning.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(grep -v 'root privileges' "$work/lintian.log")"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): $(wc -l <<<"$packed") files, programs $(xargs <<<"$programs")"
