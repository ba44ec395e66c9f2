#!/usr/bin/env bash
# Rebuilds the older programs kept here, xz-compressed: qav.exe 4.4.13 and its
# installer stub 4.4.0.5 from the last commit before compressed containers.
# They are binaries because what the tests check is how programs already in
# users' hands treat today's containers; a build from today's sources could
# not show that. Needs the mingw-w64 toolchain (scripts/install-deps.sh) and
# the repository's history.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
commit=23675a3130fc1f1fbda4f61704734566a65bbc5a
# A fixed folder and the commit's time as the link time: the same toolchain
# gives the same bytes again.
work="$root/build/old_programs_rebuild"
export SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct "$commit")
rm -rf "$work"
cleanup() {
  git -C "$root" worktree remove --force "$work/src" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

git -C "$root" worktree add --detach "$work/src" "$commit"
cmake -S "$work/src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DQAV_WINE_TESTS=OFF >/dev/null
cmake --build "$work/build" --target qav qavstub -j"$(nproc)"

# Each program must say the version its file is named after (its own version
# resource; qav.exe also carries the stub's).
check_version() {
  python3 - "$1" "$2" <<'PY'
import sys
data, want = open(sys.argv[1], "rb").read(), sys.argv[2]
key, found, at = "FileVersion\0".encode("utf-16-le"), [], 0
while (at := data.find(key, at) + 1) > 0:
    v = at - 1 + len(key)
    v += -v % 4
    end = v
    while data[end:end + 2] != b"\0\0":
        end += 2
    found.append(data[v:end].decode("utf-16-le"))
sys.exit(0 if want in found else f"{sys.argv[1]}: FileVersion {found}, not {want}")
PY
}
check_version "$work/build/qav/qav.exe" 4.4.13
check_version "$work/build/qavstub.exe" 4.4.0.5

xz -9e -c "$work/build/qav/qav.exe" > "$here/qav-4.4.13.exe.xz"
xz -9e -c "$work/build/qavstub.exe" > "$here/qavstub-4.4.0.5.exe.xz"
ls -l "$here"/*.xz
