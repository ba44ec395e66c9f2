#!/usr/bin/env bash
# Makes the packages kept here again: an install package made by the programs
# of commit 1a4537b (a compressed _setup.exe behind that build's 114688-byte
# stub image) and the uninstaller its install leaves, in tool-1a4537b.tar.xz. They
# are binaries because what the tests check is that packages already in users'
# hands (and their installed uninstallers) still list, verify, restore, install
# and uninstall; a build from today's sources could not show that.
#
# usage: make.sh <tree of commit 1a4537b with build/native/qavpack/qavpack and
#                 build/win/qavstub.exe built>
# Runs the package under wine in this repository's test prefix to get the
# uninstaller.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
old=${1:?usage: make.sh <tree of commit 1a4537b, built>}
work="$root/build/old_packages_make"
rm -rf "$work"
mkdir -p "$work/src"
printf 'MZ a program of two words\r\n' > "$work/src/app.exe"
printf '說明：這個套件是測試用的。\r\n' > "$work/src/readme.txt"
touch -d '2025-12-01 08:00:00 UTC' "$work/src/app.exe" "$work/src/readme.txt"
SOURCE_DATE_EPOCH=1764576000 "$old/build/native/qavpack/qavpack" pack -q \
  --stub "$old/build/win/qavstub.exe" -o "$work/tool_setup.exe" \
  --install-folder 'QAV Fixture\Tool' --main app.exe --no-desktop-shortcut --no-menu-shortcut \
  "$work/src/app.exe" "$work/src/readme.txt"

# Installed silently into C:\QAV Fixture\Tool of the test prefix (a folder the
# tests can make again anywhere), its uninstaller taken from there.
"$root/scripts/with-wine-session.sh" bash -c '
  rm -rf "$WINEPREFIX/drive_c/QAV Fixture"
  wine "$1" /S "/D=C:\QAV Fixture\Tool"
  cp "$WINEPREFIX/drive_c/QAV Fixture/Tool/解除安裝.exe" "$2"
  wine "$WINEPREFIX/drive_c/QAV Fixture/Tool/解除安裝.exe" /S' _ "$work/tool_setup.exe" "$work/uninstaller.exe"

# One archive: xz finds the image the two share.
tar -C "$work" --owner=0 --group=0 --mtime=@1764576000 -cf - tool_setup.exe uninstaller.exe |
  xz -9e > "$here/tool-1a4537b.tar.xz"
ls -l "$here"/*.xz
