#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and starts the installed
# game and race runner far enough to find their data; then builds the Debian
# package and judges it as Debian would: lintian's verdict, the manual pages
# against each program's --help, the desktop entry, the AppStream description,
# the demo file type, the icons, the hardening of the programs and their
# dependencies; and starts the game and race runner from the unpacked package.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in lintian appstreamcli desktop-file-validate update-mime-database readelf file dpkg-deb cpack; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-packages check installs it)"
done

# The installed game and race runner, started from elsewhere with no data
# directory named, find their data on their own under ROOT, a prefix (or the
# unpacked package's usr/), in share/games/trialto.
finds_its_data() {
  local root="$1" out tracks
  out="$(cd "$tmp" && env -u QZ_HOME -u DISPLAY -u WAYLAND_DISPLAY -u HOLM_LOGFILE XDG_DATA_HOME="$tmp/home" \
    "$root/games/trialto" --check-data 2>&1)" || fail "installed game in $root: $out"
  [[ "$out" == *"$root/"*"/share/games/trialto/, "*" tracks"* ]] || fail "installed game in $root found other data: $out"
  tracks="$(cd "$tmp" && env -u QZ_HOME XDG_DATA_HOME="$tmp/home" "$root/games/trialto-race" --list-tracks)" ||
    fail "installed trialto-race in $root finds no data"
  [ -n "$tracks" ] || fail "installed trialto-race in $root lists no tracks"
}

# The options a program's --help names, one a line.
options_of() {
  { env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$tmp/home" "$1" --help 2>&1 || true; } |
    grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u
}

# The plain prefix.
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
programs=(trialto trialto-race trialto-server trialto-bot)
for f in "${programs[@]/#/games/}" "${programs[@]/#/share/man/man6/}" share/games/trialto/zzzz.saf \
  share/applications/trialto.desktop share/mime/packages/trialto.xml share/doc/trialto/copyright \
  share/doc/trialto/changelog.gz share/doc/trialto/examples/trialto-server.conf \
  lib/systemd/system/trialto-server.service; do
  [[ "$f" != share/man/* ]] || f="$f.6.gz"
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
ls "$prefix"/share/games/trialto/*/lines_expert >/dev/null 2>&1 || fail "no racing lines installed"
finds_its_data "$prefix"

# The package.
(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package" >/dev/null) ||
  fail "cpack failed"
deb="$(ls "$tmp"/package/*.deb)"
root="$tmp/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
contents="$(dpkg-deb -c "$deb")"
grep -q "/usr/share/games/trialto/.*/lines_expert\$" <<<"$contents" || fail "no racing lines in the package"
[ "$(dpkg-deb -f "$deb" Package)" = trialto ] || fail "package name"
version="$(dpkg-deb -f "$deb" Version)"

# lintian: nothing but what the package's overrides explain.
lintian --fail-on error,warning "$deb" >"$tmp/lintian.txt" 2>&1 || {
  cat "$tmp/lintian.txt"
  fail "lintian rejects the package"
}
! grep -E '^(E|W):' "$tmp/lintian.txt" || fail "lintian finds faults in the package"

# Every program in the package, and nothing else in /usr/games: each with a
# manual page in section 6 that names every option its --help names.
packaged="$(cd "$usr/games" && ls | LC_ALL=C sort)"
[ "$packaged" = "$(printf '%s\n' "${programs[@]}" | LC_ALL=C sort)" ] || fail "the package's programs: $packaged"
pages="$(cd "$usr/share/man/man6" && ls | LC_ALL=C sort)"
[ "$pages" = "$(printf '%s.6.gz\n' $packaged | LC_ALL=C sort)" ] || fail "the package's manual pages: $pages"
for program in $packaged; do
  page="$(zcat "$usr/share/man/man6/$program.6.gz" | sed 's/\\-/-/g')"
  grep -qE "^\.TH \"?${program^^}\"? \"?6\"?" <<<"$page" || fail "$program's manual page is not in section 6"
  options="$(options_of "$usr/games/$program")"
  [ -n "$options" ] || fail "$program --help names no option"
  for option in $options; do
    grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|\$)" <<<"$page" || fail "$program's manual page leaves out $option"
  done
done

# The programs are hardened: relocations read-only and bound at start, the
# stack protector and fortified libc calls.
for program in $packaged; do
  elf="$usr/games/$program"
  readelf -lW "$elf" | grep -q GNU_RELRO || fail "$program has no RELRO"
  readelf -dW "$elf" | grep -qE 'BIND_NOW|Flags:.* NOW' || fail "$program is not bound at start (BIND_NOW)"
  symbols="$(readelf --dyn-syms -W "$elf")"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -qE '__[a-z]+_chk\b' <<<"$symbols" || fail "$program calls no fortified function"
done

# The desktop entry opens demo files with the game, the file type it names
# is the one the MIME file declares for them, and both are well formed.
desktop="$usr/share/applications/trialto.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
grep -qx "Exec=trialto %f" "$desktop" || fail "the desktop entry does not start trialto with a file"
mime_type="$(sed -n 's/^MimeType=\([^;]*\);$/\1/p' "$desktop")"
[ -n "$mime_type" ] || fail "the desktop entry names no demo file type"
mkdir -p "$tmp/mime/packages"
cp "$usr/share/mime/packages/trialto.xml" "$tmp/mime/packages/"
update-mime-database "$tmp/mime" >"$tmp/mime.txt" 2>&1 ||
  fail "update-mime-database rejects the MIME file: $(cat "$tmp/mime.txt")"
grep -q ":$mime_type:\*\.qzdemo\$" "$tmp/mime/globs2" || fail "*.qzdemo is not $mime_type"
grep -aq "$mime_type" "$tmp/mime/magic" || fail "the demo file type has no magic"

# The AppStream description, of this version, launching this desktop entry.
metainfo="$(ls "$usr"/share/metainfo/*.metainfo.xml)"
appstreamcli validate --no-net --pedantic "$metainfo" >"$tmp/appstream.txt" 2>&1 ||
  fail "appstreamcli rejects $(basename "$metainfo"): $(cat "$tmp/appstream.txt")"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream description is not of version $version"
grep -q '<launchable type="desktop-id">trialto.desktop</launchable>' "$metainfo" ||
  fail "the AppStream description launches no trialto.desktop"
grep -q "<mediatype>$mime_type</mediatype>" "$metainfo" || fail "the AppStream description names no $mime_type"
grep -q "<image>https://[^<]*\.png</image>" "$metainfo" || fail "the AppStream screenshot is no https URL"

# The icon at every size the menus ask for.
for size in 48 64 128 256; do
  icon="$usr/share/icons/hicolor/${size}x${size}/apps/trialto.png"
  [ -e "$icon" ] || fail "no ${size}x${size} icon"
  file "$icon" | grep -q "PNG image data, $size x $size," || fail "the ${size}x${size} icon: $(file "$icon")"
done

# The documents Debian wants, and the race server's unit and settings.
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$usr/share/doc/trialto/copyright" || fail "the copyright file is not machine-readable"
zcat "$usr/share/doc/trialto/changelog.gz" | head -1 | grep -q "^trialto ($version)" ||
  fail "the changelog is not of version $version"
for f in lib/systemd/system/trialto-server.service share/doc/trialto/examples/trialto-server.conf; do
  [ -e "$usr/$f" ] || fail "/usr/$f is not in the package"
done

# Each dependency once, the libraries the programs link among them; only the
# data builder uses FreeType, so the game must not pull it in.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libsdl2-2.0-0 libode libpng16-16 zlib1g libnettle libgl1 libc6 libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
twice="$(sed 's/, */\n/g' <<<"$depends" | sed 's/[ (].*//' | sort | uniq -d)"
[ -z "$twice" ] || fail "the package depends twice on $twice: $depends"
! grep -q "libfreetype" <<<"$depends" || fail "the package depends on FreeType: $depends"

# The unpacked package's game and race runner find its data.
finds_its_data "$usr"
echo "installed and packaged: $(basename "$deb")"
echo "Depends: $depends"
