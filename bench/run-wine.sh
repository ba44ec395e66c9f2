#!/usr/bin/env bash
# Builds the benchmarks under wine and runs one in a wine session (the
# method: bench/README.md):
#   bench/run-wine.sh [FOLDER] [--scale S] [--runs N] [--sets big,small,empty]
#                     [--only pack|restore] [--no-exe] [--verbose]
#       qav's window and qav.exe against a plain Win32 copy loop (about an hour)
#   bench/run-wine.sh [FOLDER] --peers [--scale S] [--runs N] [--sets big,small] [--csv FILE] [--verbose]
#       the self-extracting program against the NSIS installer, qav.exe and the loop
# FOLDER (default build/bench-data, shared with bench/run-native.sh) keeps the
# data sets between runs. --scale 0.01 makes a quick run.
#
# The benchmarks use their own wine prefix (build/bench-wine/wineprefix, or
# QAV_WINEPREFIX): qav's window registers the ".qav" association and the SendTo
# entry for the program that shows it, which the tests' prefix must not keep,
# and a test session need not wait for a benchmark.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder=$repo/build/bench-data
if (($# > 0)) && [[ $1 != --* ]]; then
  folder=$1
  shift
fi
peers=0
args=()
scale=1
sets=big,small
for ((i = 1; i <= $#; i++)); do
  a=${!i}
  case $a in
    --peers) peers=1; continue ;;
    --scale) j=$((i + 1)); scale=${!j} ;;
    --sets) j=$((i + 1)); sets=${!j} ;;
  esac
  args+=("$a")
done
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)

tree=$repo/build/bench-win
cmake -S "$repo" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQAV_BENCHMARKS=ON -DQAV_WINE_TESTS=OFF >/dev/null
echo "building $tree ..." >&2
cmake --build "$tree" -j2 --target qav_wine_bench qav_peer_bench >/dev/null

if ((peers)); then
  # The containers the wine side runs are made natively: the sets, qavpack's
  # self-extracting programs and the NSIS installers in store mode.
  ntree=$repo/build/bench
  cmake -S "$repo" -B "$ntree" -DCMAKE_BUILD_TYPE=Release -DQAV_BENCHMARKS=ON >/dev/null
  cmake --build "$ntree" -j2 --target qav_bench qavpack >/dev/null
  command -v makensis >/dev/null || {
    SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
    $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nsis >&2
  }
  "$ntree/bench/qav_bench" "$folder" --prepare --scale "$scale" --sets "$sets"
  mkdir -p "$folder/peers"
  qavpack=$ntree/qavpack/qavpack
  stub=$tree/qavstub.exe
  : > "$folder/peers/empty.txt"
  "$qavpack" pack -q -k self --stub "$stub" -o "$folder/peers/empty_self.exe" "$folder/peers/empty.txt"
  for s in ${sets//,/ }; do
    "$qavpack" pack -q -k self --stub "$stub" -o "$folder/peers/${s}_self.exe" "$folder/sets/$s"
    cat > "$folder/peers/$s.nsi" <<NSI
Target amd64-unicode
SetCompress off
Name "bench"
OutFile "$folder/peers/${s}_nsis.exe"
InstallDir "\$TEMP\\bench"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File "$folder/sets/$s/*"
SectionEnd
NSI
    makensis -V1 "$folder/peers/$s.nsi" >/dev/null
  done
  exe=$(cat "$tree/qav_peer_bench.path")
else
  exe=$(cat "$tree/qav_wine_bench.path")
fi

export QAV_WINEPREFIX=${QAV_WINEPREFIX:-$repo/build/bench-wine/wineprefix}
# Wine sees the Linux root as drive Z:.
winfolder=Z:${folder//\//\\}
winexe=Z:${exe//\//\\}
exec "$repo/scripts/with-wine-session.sh" bash -c '
  . "$1/scripts/wine-env.sh"
  exe=$2 folder=$3 peers=$4
  shift 4
  # A shell link to a program on drive Z: makes wine say this once per process.
  quiet() { "$@" 2> >(grep -v "FS volume label and serial are not available" >&2); }
  if ((peers)); then
    quiet qav_wine "$exe" "$folder" "$@"
  else
    # The data sets are made first and written to disk before anything is timed.
    quiet qav_wine "$exe" "$folder" --prepare "$@" && sync && quiet qav_wine "$exe" "$folder" "$@"
  fi
' run-wine "$repo" "$winexe" "$winfolder" "$peers" "${args[@]}"
