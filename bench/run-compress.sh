#!/usr/bin/env bash
# Compressed containers against the installers users compare them with, on a
# real application's files or on the small-files set:
#   bench/run-compress.sh [--set app|small] [--scale S] [--runs N] [--parts pack,window,install]
# --set app (the default): about 90 MB of Windows programs and DLLs, the 64-bit
# PE files that Debian's wine64 package ships (the first by name in
# /usr/lib/x86_64-linux-gnu/wine/x86_64-windows up to 90 MB).
# --set small: the benchmarks' 10,000 files of 1-64 KiB (bench/driver) times
# --scale (default 0.25: 2,500 files, about 83 MB; their bytes are random, so
# nothing compresses them, and qav.exe takes them on its command line, which
# Windows limits to 32,767 characters).
# Prints, in one run, by part:
#   pack     sizes (qavpack's _setup.exe, or _self.exe for the small set;
#            NSIS with SetCompressor /SOLID lzma, 7-Zip -mx9 and -mx5, xz -6,
#            gzip -9); packing times of qavpack (-j 1 and all cores) against
#            makensis, natively
#   window   under wine: qav.exe packing through its window (".exe 自解檔",
#            "壓縮檔案" ticked) against qavpack.exe on the same files
#   install  under wine: the compressed _self.exe against the NSIS installer
#            with /S (the containers the last pack part made); the stub's peak
#            memory while installing (stored and compressed)
# Each time is the median and the best of N runs (default 3); the "control"
# row runs the baseline once more, so its distance from 1.00 is the run's noise.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=3
set=app
scale=0.25
parts=pack,window,install
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --set) set=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --parts) parts=$2; shift 2 ;;
    *) echo "usage: $0 [--set app|small] [--scale S] [--runs N] [--parts pack,window,install]" >&2
       exit 2 ;;
  esac
done
part() { [[ ,$parts, == *,$1,* ]]; }

for p in nsis p7zip-full; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || {
    SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$p" >&2
  }
done
cmake -S "$repo" -B "$repo/build/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$repo/build/native" -j2 --target qavpack >/dev/null
cmake -S "$repo" -B "$repo/build/win" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$repo/build/win" -j2 --target qavstub >/dev/null
qavpack=$repo/build/native/qavpack/qavpack
stub=$repo/build/win/qavstub.exe

work=$repo/build/bench-data/compress
if [ "$set" = app ]; then
  app=$work/app
  src=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
  if [ ! -f "$app.done" ]; then
    rm -rf "$app" && mkdir -p "$app"
    total=0
    for f in $(ls "$src" | grep -E '\.(dll|exe)$' | LC_ALL=C sort); do
      ((total >= 90000000)) && break
      cp -p "$src/$f" "$app/"
      total=$((total + $(stat -c %s "$src/$f")))
    done
    touch "$app.done"
  fi
  about="wine64 $(dpkg-query -W -f='${Version}' wine64) PE files"
  kind=setup
elif [ "$set" = small ]; then
  # The native benchmark makes the set (its names, sizes and bytes are fixed).
  cmake -S "$repo" -B "$repo/build/bench" -DCMAKE_BUILD_TYPE=Release -DQAV_BENCHMARKS=ON >/dev/null
  cmake --build "$repo/build/bench" -j2 --target qav_bench >/dev/null
  "$repo/build/bench/bench/qav_bench" "$work" --prepare --scale "$scale" --sets small >/dev/null
  app=$work/sets/small
  about="bench/driver's small set at scale $scale, random bytes"
  # An install package needs a program among its files and this set has none;
  # a self-extracting one has the same data area (the header differs by the
  # install settings, a few bytes).
  kind=self
else
  echo "unknown set $set" >&2
  exit 2
fi
out=$work/out-$set
files=$(ls "$app" | wc -l)
bytes=$(find "$app" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
echo "set $set: $files files, $bytes bytes ($about)"
export QAV_WINEPREFIX=${QAV_WINEPREFIX:-$repo/build/bench-wine/wineprefix}

if part pack; then
rm -rf "$out" && mkdir -p "$out"

cat > "$out/app.nsi" <<NSI
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
Name "bench"
OutFile "$out/nsis_setup.exe"
InstallDir "\$EXEDIR\\nsis_out"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File "$app/*"
SectionEnd
NSI

# Seconds of one run of a command.
timeit() {
  local t0 t1
  t0=$(date +%s.%N)
  # A failed run must not pass for a fast one (this runs in a subshell).
  "$@" >/dev/null || { echo "failed: $*" >&2; kill $$; }
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc
}
# "median best" of N runs; $1 is a tidy-up run untimed after each.
rounds() {
  local tidy=$1 ts=()
  shift
  for ((i = 0; i < runs; i++)); do
    ts+=("$(timeit "$@")")
    eval "$tidy"
  done
  printf '%s\n' "${ts[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.2f %.2f\n", a[int((NR+1)/2)], a[1]}'
}
row() {  # name median best baseline-median baseline-best
  printf '%-34s %8.2f s %8.2f s   ratio %5.2f / %5.2f\n' "$1" "$2" "$3" "$(echo "$4 / $2" | bc -l)" \
    "$(echo "$5 / $3" | bc -l)"
}

echo
echo "== packing (native; ratio = makensis time / time)"
read -r nm nb < <(rounds "rm -f $out/nsis_setup.exe" makensis -V1 "$out/app.nsi")
read -r cm cb < <(rounds "rm -f $out/nsis_setup.exe" makensis -V1 "$out/app.nsi")
read -r qm qb < <(rounds "rm -f $out/q_$kind.exe" "$qavpack" pack -q -k $kind --stub "$stub" -o "$out/q_$kind.exe" "$app")
read -r q1m q1b < <(rounds "rm -f $out/q1_$kind.exe" "$qavpack" pack -q -j 1 -k $kind --stub "$stub" -o "$out/q1_$kind.exe" "$app")
row "makensis /SOLID lzma" "$nm" "$nb" "$nm" "$nb"
row "makensis /SOLID lzma (control)" "$cm" "$cb" "$nm" "$nb"
row "qavpack pack -k $kind (all cores)" "$qm" "$qb" "$nm" "$nb"
row "qavpack pack -k $kind -j 1" "$q1m" "$q1b" "$nm" "$nb"

[ "$kind" = self ] || "$qavpack" pack -q -k setup --stub "$stub" -o "$out/q_setup.exe" "$app"
"$qavpack" pack -q -k self --stub "$stub" -o "$out/q_self.exe" "$app"
"$qavpack" pack -q --store -k self --stub "$stub" -o "$out/s_self.exe" "$app"
makensis -V1 "$out/app.nsi"
(cd "$app" && 7z a -bd -mx9 "$out/app9.7z" . >/dev/null && 7z a -bd -mx5 "$out/app5.7z" . >/dev/null)
tar -C "$app" -cf - . | xz -6 -T1 > "$out/app.tar.xz"
tar -C "$app" -cf - . | gzip -9 > "$out/app.tar.gz"

echo
echo "== size (ratio = size / NSIS's)"
nsis=$(stat -c %s "$out/nsis_setup.exe")
for f in nsis_setup.exe q_$kind.exe s_self.exe app9.7z app5.7z app.tar.xz app.tar.gz; do
  s=$(stat -c %s "$out/$f")
  printf '%-34s %12d bytes   %5.3f\n' "$f" "$s" "$(echo "$s / $nsis" | bc -l)"
done

fi

if part window; then
  # qav.exe and qavpack.exe as built for Windows, in the wine benchmarks' tree.
  tree=$repo/build/bench-win
  cmake -S "$repo" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQAV_BENCHMARKS=ON -DQAV_WINE_TESTS=OFF >/dev/null
  cmake --build "$tree" -j2 --target qav_window_pack_bench >/dev/null
  exe=$(cat "$tree/qav_window_pack_bench.path")
  echo
  echo "== packing under wine: qav.exe's window against qavpack.exe (ratio = qavpack.exe time / time)"
  "$repo/scripts/with-wine-session.sh" bash -c '
    . "$1/scripts/wine-env.sh"
    # A program on drive Z: makes wine say this once per process.
    qav_wine "$2" "$3" "$4" --runs "$5" --verbose 2> >(grep -v "FS volume label and serial" >&2)
  ' run-compress "$repo" "Z:${exe//\//\\}" "Z:${app//\//\\}" "$set ($files files)" "$runs"
fi

part install || exit 0
echo
echo "== installing under wine (ratio = NSIS /S time / time) and the stub's peak memory"
"$repo/scripts/with-wine-session.sh" bash -c '
  . "$1/scripts/wine-env.sh"
  out=$2 runs=$3
  w() { echo "Z:${1//\//\\}"; }
  timeit() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
  rounds() {
    local tidy=$1 ts=(); shift
    for ((i = 0; i < runs; i++)); do ts+=("$(timeit "$@")"); eval "$tidy"; done
    printf "%s\n" "${ts[@]}" | sort -n | awk "{a[NR]=\$1} END {printf \"%.2f %.2f\n\", a[int((NR+1)/2)], a[1]}"
  }
  row() { printf "%-34s %8.2f s %8.2f s   ratio %5.2f / %5.2f\n" "$1" "$2" "$3" "$(echo "$4 / $2" | bc -l)" "$(echo "$5 / $3" | bc -l)"; }
  # The stub extracts into a folder named after itself beside it.
  tidy="rm -rf $out/nsis_out $out/q_self $out/s_self"
  eval "$tidy"
  qav_wine cmd /c exit 0
  read -r nm nb < <(rounds "$tidy" qav_wine "$(w $out/nsis_setup.exe)" /S)
  read -r cm cb < <(rounds "$tidy" qav_wine "$(w $out/nsis_setup.exe)" /S)
  read -r qm qb < <(rounds "$tidy" qav_wine "$(w $out/q_self.exe)")
  read -r sm sb < <(rounds "$tidy" qav_wine "$(w $out/s_self.exe)")
  row "nsis /S" "$nm" "$nb" "$nm" "$nb"
  row "nsis /S (control)" "$cm" "$cb" "$nm" "$nb"
  row "_self.exe compressed" "$qm" "$qb" "$nm" "$nb"
  row "_self.exe stored" "$sm" "$sb" "$nm" "$nb"
  # Peak resident memory of the stub process (wine itself included).
  for exe in s_self q_self; do
    qav_wine "$(w $out/$exe.exe)" & pid=$!
    peak=0
    while kill -0 $pid 2>/dev/null; do
      for p in $(pgrep -f "$exe.exe"); do
        k=$(awk "/VmHWM/ {print \$2}" /proc/$p/status 2>/dev/null || echo 0)
        ((k > peak)) && peak=$k
      done
      sleep 0.05
    done
    wait $pid || true
    echo "stub peak memory, $exe.exe: $((peak / 1024)) MiB"
    eval "$tidy"
  done
' run-compress "$repo" "$out" "$runs"
