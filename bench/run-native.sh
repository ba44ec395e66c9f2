#!/usr/bin/env bash
# Builds the native benchmark and runs it (the method: bench/README.md):
#   bench/run-native.sh [FOLDER] [--scale S] [--runs N] [--sets big,small,empty] [--csv FILE] [--verbose]
# FOLDER (default build/bench-data) keeps the data sets between runs: about
# 1.4 GiB at full scale, and up to 4 GiB more while it runs. --scale 0.01
# makes a quick run. It installs the peers it compares with (tar, p7zip-full,
# nsis) when they are missing; the tests never need them.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder=$repo/build/bench-data
if (($# > 0)) && [[ $1 != --* ]]; then
  folder=$1
  shift
fi

missing=()
for p in tar p7zip-full nsis; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "run-native: installing the peers ${missing[*]}" >&2
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The project with the benchmarks, in a tree of its own; the stub image for
# qavpack's self-extracting programs from the Windows build (or a bench tree).
tree=$repo/build/bench
cmake -S "$repo" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DQAV_BENCHMARKS=ON >/dev/null
cmake --build "$tree" -j2 --target qav_bench qavpack >/dev/null
stub=$repo/build/win/qavstub.exe
if [ ! -f "$stub" ]; then
  wtree=$repo/build/bench-win
  cmake -S "$repo" -B "$wtree" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQAV_BENCHMARKS=ON -DQAV_WINE_TESTS=OFF >/dev/null
  cmake --build "$wtree" -j2 --target qavstub >/dev/null
  stub=$wtree/qavstub.exe
fi
exec "$tree/bench/qav_bench" "$folder" --qavpack "$tree/qavpack/qavpack" --stub "$stub" "$@"
