#!/usr/bin/env bash
# The Debian package that cpack makes from this build: the files an installed
# copy needs, dependencies taken from the shared libraries it links, a desktop
# entry and metainfo their validators accept, manual pages that name every
# option of the program and every command of the level tool.
# Usage: package_test.sh BUILD_DIR CPACK
set -euo pipefail
build="$1"
cpack="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
deb="$(echo "$work"/out/rotorflug_*_*.deb)"
[[ -f "$deb" ]] || { echo "FAIL: no .deb in $work/out" >&2; exit 1; }

[[ "$(dpkg-deb -f "$deb" Package)" == rotorflug ]] || fail "package name"
[[ "$(dpkg-deb -f "$deb" Section)" == games ]] || fail "section"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 libinih1; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
expected=(./usr/bin/rotorflug ./usr/bin/rotorflug-level
          ./usr/share/applications/rotorflug.desktop
          ./usr/share/metainfo/io.github.rotorflug.Rotorflug.metainfo.xml
          ./usr/share/man/man6/rotorflug.6.gz ./usr/share/man/man1/rotorflug-level.1.gz
          ./usr/share/doc/rotorflug/copyright)
for n in 1 2 3 4 5 6; do expected+=("./usr/share/rotorflug/lev$n.lev"); done
for size in 16 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/rotorflug.png")
done
for f in "${expected[@]}"; do
  grep -qxF "$f" <<<"$contents" || fail "missing $f"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
[[ "$("$root/usr/bin/rotorflug" --version)" == "rotorflug "* ]] || fail "the packaged program does not start"
for size in 16 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/rotorflug.png"
  [[ "$(file -b "$icon")" == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] ||
    fail "icon $size: $(file -b "$icon")"
done
desktop-file-validate "$root/usr/share/applications/rotorflug.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.rotorflug.Rotorflug.metainfo.xml" \
  >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "metainfo"; }

manual() { zcat "$1" | groff -man -Tascii -P-cbou 2>/dev/null; }
game_page="$(manual "$root/usr/share/man/man6/rotorflug.6.gz")"
for option in $("$root/usr/bin/rotorflug" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  grep -qF -- "$option" <<<"$game_page" || fail "rotorflug.6 does not name $option"
done
for section in OPTIONS CONTROLS SETTINGS FILES "EXIT STATUS"; do
  grep -qx "$section" <<<"$game_page" || fail "rotorflug.6 has no $section"
done
tool_page="$(manual "$root/usr/share/man/man1/rotorflug-level.1.gz")"
for command in build show check; do
  grep -qF "rotorflug-level $command" <<<"$tool_page" || fail "rotorflug-level.1 does not name $command"
done

if ((failed)); then exit 1; fi
echo "package: $(basename "$deb"), Depends: $depends"
