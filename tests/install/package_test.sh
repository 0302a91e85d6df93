#!/usr/bin/env bash
# The Debian package: built twice from the sources, in two directories, with
# the games layout, and packed three times; every .deb is the same file, byte
# for byte, stamped with the last commit's time. It holds the files an
# installed copy needs in /usr/games and /usr/share/games, the changelog and
# the screenshots, and dependencies taken from the shared libraries it links;
# its programs are hardened, its desktop entry and metainfo pass their
# validators, its manual pages name every option of the program and every
# command of the level tool, and lintian finds nothing to say about it, not
# even pedantically. A build without the games layout makes no .deb.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR CMAKE CPACK
set -euo pipefail
source_dir="$1"
main_build="$2"
cmake="$3"
cpack="$4"
work="$(mktemp -d)"
lint=""
trap 'rm -rf "$work" ${lint:+"$lint"}' EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
unset SOURCE_DATE_EPOCH

# The build of the package, as a packager makes it: only what is installed.
build() {
  "$cmake" -S "$source_dir" -B "$1" -DCMAKE_BUILD_TYPE=Release -DROTORFLUG_GAMES_LAYOUT=ON \
    -DBUILD_TESTING=OFF -DROTORFLUG_BENCHMARKS=OFF -DROTORFLUG_BOARD=OFF >"$work/log" 2>&1 &&
    "$cmake" --build "$1" -j4 >>"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
}
pack() {  # BUILD OUT: the .deb's path
  "$cpack" -G DEB --config "$1/CPackConfig.cmake" -B "$2" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; exit 1; }
  echo "$2"/rotorflug_*_*.deb
}
build "$work/a"
build "$work/build-elsewhere"
deb="$(pack "$work/a" "$work/out1")"
[[ -f "$deb" ]] || { echo "FAIL: no .deb in $work/out1" >&2; exit 1; }
for other in "$(pack "$work/a" "$work/out2")" "$(pack "$work/build-elsewhere" "$work/out3")"; do
  if ! cmp -s "$deb" "$other"; then
    fail "$other differs from $deb"
    mkdir -p "$work/x1" "$work/x2"
    dpkg-deb -R "$deb" "$work/x1" && dpkg-deb -R "$other" "$work/x2"
    diff -r "$work/x1" "$work/x2" >&2 || true
    rm -rf "$work/x1" "$work/x2"
  fi
done

# Without the games layout (as the tests' own build is, as a rule) cpack says
# what is missing and makes nothing.
if ! grep -qx "ROTORFLUG_GAMES_LAYOUT:BOOL=ON" "$main_build/CMakeCache.txt" &&
  { "$cpack" -G DEB --config "$main_build/CPackConfig.cmake" -B "$work/plain" >"$work/log" 2>&1 ||
    ! grep -q "ROTORFLUG_GAMES_LAYOUT=ON" "$work/log"; }; then
  fail "a .deb from a build without the games layout: $(tail -3 "$work/log")"
fi

[[ "$(dpkg-deb -f "$deb" Package)" == rotorflug ]] || fail "package name"
[[ "$(dpkg-deb -f "$deb" Section)" == games ]] || fail "section"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 libinih1; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
expected=(./usr/games/rotorflug ./usr/games/rotorflug-level
          ./usr/share/applications/rotorflug.desktop
          ./usr/share/metainfo/io.github.rotorflug.Rotorflug.metainfo.xml
          ./usr/share/man/man6/rotorflug.6.gz ./usr/share/man/man1/rotorflug-level.1.gz
          ./usr/share/doc/rotorflug/copyright ./usr/share/doc/rotorflug/changelog.gz
          ./usr/share/doc/rotorflug/screenshots/title.png
          ./usr/share/doc/rotorflug/screenshots/flight.png)
for n in 1 2 3 4 5 6; do expected+=("./usr/share/games/rotorflug/lev$n.lev"); done
for size in 16 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/rotorflug.png")
done
for f in "${expected[@]}"; do
  grep -qxF "$f" <<<"$contents" || fail "missing $f"
done
! grep -q "^./usr/bin/" <<<"$contents" || fail "programs in /usr/bin"

root="$work/root"
dpkg-deb -x "$deb" "$root"
game="$root/usr/games/rotorflug"
[[ "$("$game" --version)" == "rotorflug "* ]] || fail "the packaged program does not start"
# Its levels from /usr/share/games: the autopilot flies level 1 as in the build.
mkdir "$work/home"
code=0
HOME="$work/home" "$game" --headless --autopilot --screenshot 30000:"$work/flight.png" \
  --max-time 31 >/dev/null 2>"$work/log" || code=$?
[[ $code == 124 ]] && cmp -s "$work/flight.png" "$work/a/packaging/screenshots/flight.320.png" ||
  fail "the packaged game does not fly level 1 from its levels ($code): $(cat "$work/log")"

if epoch="$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null)"; then
  [[ "$(stat -c %Y "$game")" == "$epoch" ]] || fail "files not stamped with the last commit's time"
fi
[[ "$(zcat "$root/usr/share/doc/rotorflug/changelog.gz" | head -1)" == \
   "rotorflug ($(dpkg-deb -f "$deb" Version)) "* ]] || fail "the changelog's first entry"
for shot in title flight; do
  picture="$root/usr/share/doc/rotorflug/screenshots/$shot.png"
  [[ "$(file -b "$picture")" == "PNG image data, 1600 x 1200,"* ]] || fail "screenshot $shot"
done
for size in 16 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/rotorflug.png"
  [[ "$(file -b "$icon")" == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] ||
    fail "icon $size: $(file -b "$icon")"
done

# lintian knows the other hardening flags; the stack protector it cannot see.
for program in rotorflug rotorflug-level; do
  grep -q __stack_chk_fail <<<"$(readelf --dyn-syms -W "$root/usr/games/$program")" ||
    fail "$program: no stack protector"
done

desktop="$root/usr/share/applications/rotorflug.desktop"
desktop-file-validate "$desktop" || fail "desktop entry"
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
[[ -x "$root/usr/games/${exec_line%% *}" ]] || fail "the desktop entry starts $exec_line"
metainfo="$root/usr/share/metainfo/io.github.rotorflug.Rotorflug.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "metainfo"; }
for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
  [[ -x "$root/usr/games/$binary" ]] || fail "the metainfo provides $binary"
done

manual() { zcat "$1" | groff -man -Tascii -P-cbou 2>/dev/null; }
game_page="$(manual "$root/usr/share/man/man6/rotorflug.6.gz")"
for option in $("$game" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  grep -qF -- "$option" <<<"$game_page" || fail "rotorflug.6 does not name $option"
done
for section in OPTIONS CONTROLS SETTINGS FILES "EXIT STATUS"; do
  grep -qx "$section" <<<"$game_page" || fail "rotorflug.6 has no $section"
done
tool_page="$(manual "$root/usr/share/man/man1/rotorflug-level.1.gz")"
for command in build show check; do
  grep -qF "rotorflug-level $command" <<<"$tool_page" || fail "rotorflug-level.1 does not name $command"
done

# lintian unpacks what it checks, which root should not do: as nobody, then.
lint="$(mktemp -d)"
cp "$deb" "$lint/"
as_user=()
if [[ "$(id -u)" == 0 ]]; then
  chown -R nobody "$lint"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# Every tag counts, down to pedantic ones: each is a line, and none may come.
# Run in the copy's directory: the user nobody cannot enter a clone kept in mode 700.
if ! (cd "$lint" && "${as_user[@]}" env HOME="$lint" TMPDIR="$lint" lintian -EvIL +pedantic \
  --fail-on error,warning,info,pedantic "$(basename "$deb")") >"$lint/log" 2>&1 ||
  [[ -s "$lint/log" ]]; then
  cat "$lint/log" >&2
  fail "lintian"
fi

if ((failed)); then exit 1; fi
echo "package: $(basename "$deb"), Depends: $depends"
