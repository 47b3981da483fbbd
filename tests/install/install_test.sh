#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and starts the installed
# game and race runner far enough to find their data; then builds the Debian
# package and checks its contents and dependencies with dpkg-deb.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/trialto bin/trialto-race share/trialto/zzzz.saf share/applications/trialto.desktop \
  share/icons/hicolor/64x64/apps/trialto.png; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
grep -qx "Exec=trialto" "$prefix/share/applications/trialto.desktop" || fail "the desktop entry starts no trialto"
ls "$prefix"/share/trialto/*/lines_expert >/dev/null 2>&1 || fail "no racing lines installed"

# Started from elsewhere, with no data directory named: the installed game
# must find share/trialto on its own.
cd "$tmp"
out="$(env -u QZ_HOME -u DISPLAY -u WAYLAND_DISPLAY -u HOLM_LOGFILE XDG_DATA_HOME="$tmp/home" \
  "$prefix/bin/trialto" --check-data 2>&1)" || fail "installed game: $out"
[[ "$out" == *"/share/trialto/, "*" tracks"* ]] || fail "installed game found other data: $out"
tracks="$(env -u QZ_HOME XDG_DATA_HOME="$tmp/home" "$prefix/bin/trialto-race" --list-tracks)" ||
  fail "installed trialto-race finds no data"
[ -n "$tracks" ] || fail "installed trialto-race lists no tracks"

# The package.
(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package" >/dev/null) ||
  fail "cpack failed"
deb="$(ls "$tmp"/package/*.deb)"
contents="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/trialto ./usr/bin/trialto-race ./usr/share/trialto/zzzz.saf \
  ./usr/share/applications/trialto.desktop ./usr/share/icons/hicolor/64x64/apps/trialto.png; do
  grep -q " $f\$" <<<"$contents" || fail "$f is not in the package"
done
grep -q "/usr/share/trialto/.*/lines_expert\$" <<<"$contents" || fail "no racing lines in the package"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libsdl2-2.0-0 libode libpng16-16 zlib1g libnettle libgl1 libc6 libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = trialto ] || fail "package name"
# Only the data builder uses FreeType; the game must not pull it in.
! grep -q "libfreetype" <<<"$depends" || fail "the package depends on FreeType: $depends"
echo "installed and packaged: $(basename "$deb")"
echo "Depends: $depends"
