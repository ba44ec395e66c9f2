#!/usr/bin/env bash
# The folder-tree benchmark (bench/README.md, "The tree"): a node_modules-like
# tree made by bench/tree/make_tree.py (20,000 files of 1-64 KiB in 2,000
# folders, fixed seed), packed and installed by qavpack's install package and
# by the NSIS installer at the same setting:
#   bench/run-tree.sh [FOLDER] [--runs N] [--parts pack,install] [--files N --folders N]
# Packing, natively: qavpack pack -k setup (compressed, and --store) against
# makensis (File /r; SetCompressor /SOLID lzma, and SetCompress off).
# Installing, under wine, silently (/S /D=...): the four installers against
# tree_copy.exe (bench/tree/tree_copy.cpp: CreateDirectoryW and CopyFileW from
# the tree on disk). Prints medians of N runs and ratios; fails on nothing but
# a run that did not leave the whole tree.
# Uses build/native's qavpack and build/win's qavstub.exe (QAVPACK, QAV_STUB
# override them) and its own wine prefix (build/bench-wine/wineprefix).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder=$repo/build/bench-data
if (($# > 0)) && [[ $1 != --* ]]; then
  folder=$1
  shift
fi
runs=3
parts=pack,install
shape=()
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --parts) parts=$2; shift 2 ;;
    --files | --folders) shape+=("$1" "$2"); shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
qavpack=${QAVPACK:-$repo/build/native/qavpack/qavpack}
stub=${QAV_STUB:-$repo/build/win/qavstub.exe}
[ -x "$qavpack" ] || cmake --build "$repo/build/native" -j2 --target qavpack >/dev/null
[ -f "$stub" ] || cmake --build "$repo/build/win" -j2 --target qavstub >/dev/null
command -v makensis >/dev/null || {
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nsis >&2
}

python3 "$repo/bench/tree/make_tree.py" "$folder/tree-set" "${shape[@]}"
src=$folder/tree-set/tree
out=$folder/tree-peers
rm -rf "$out"
mkdir -p "$out"
files=$(find "$src" -type f | wc -l)
folders=$(($(find "$src" -type d | wc -l) - 1))
bytes=$(find "$src" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
echo "tree: $files files in $folders folders, $bytes bytes; $runs run(s), medians in seconds"
x86_64-w64-mingw32-g++-posix -O2 -municode -static -o "$out/tree_copy.exe" "$repo/bench/tree/tree_copy.cpp"

seconds() { date +%s.%N; }
# Runs a command once, prints its wall time.
timed() {
  local start end
  start=$(seconds)
  "$@" >/dev/null
  end=$(seconds)
  echo "$end - $start" | bc
}
median() { tr ' ' '\n' | sort -g | awk 'NF {v[++n] = $1} END {print v[int((n + 1) / 2)]}'; }

nsi() {  # name, compressor line
  cat > "$out/$1.nsi" <<NSI
Unicode true
Target amd64-unicode
$2
Name "bench"
OutFile "$out/$1.exe"
InstallDir "\$TEMP\\bench"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File /r "$src/*"
SectionEnd
NSI
}
nsi nsis_lzma "SetCompressor /SOLID lzma"
nsi nsis_store "SetCompress off"

# No shortcuts: the NSIS script makes none either.
setup=(pack -q -k setup --stub "$stub" --main 'bin\tool.exe' --no-desktop-shortcut --no-menu-shortcut)
# Without the pack part the installers are made once, untimed.
packRuns=$runs
[[ ,$parts, == *,pack,* ]] || packRuns=1
declare -A pack
for ((r = 1; r <= packRuns; r++)); do
  pack[qav_lzma]+=" $(timed "$qavpack" "${setup[@]}" --compress -o "$out/qav_lzma_setup.exe" "$src")"
  pack[qav_store]+=" $(timed "$qavpack" "${setup[@]}" --store -o "$out/qav_store_setup.exe" "$src")"
  pack[nsis_lzma]+=" $(timed makensis -V1 "$out/nsis_lzma.nsi")"
  pack[nsis_store]+=" $(timed makensis -V1 "$out/nsis_store.nsi")"
done
if [[ ,$parts, == *,pack,* ]]; then
  echo
  echo "packing (natively)            median s     bytes"
  for p in qav_lzma nsis_lzma qav_store nsis_store; do
    f=$out/$p.exe; [ -f "$f" ] || f=$out/${p}_setup.exe
    printf '  %-26s %9.2f %12d\n' "$p" "$(echo "${pack[$p]}" | median)" "$(stat -c %s "$f")"
  done
  printf '  qavpack / makensis: compressed %.2f, stored %.2f (time; below 1 is faster)\n' \
    "$(echo "$(echo "${pack[qav_lzma]}" | median) / $(echo "${pack[nsis_lzma]}" | median)" | bc -l)" \
    "$(echo "$(echo "${pack[qav_store]}" | median) / $(echo "${pack[nsis_store]}" | median)" | bc -l)"
fi
[[ ,$parts, == *,install,* ]] || exit 0

export QAV_WINEPREFIX=${QAV_WINEPREFIX:-$repo/build/bench-wine/wineprefix}
qavpackExe=${QAVPACK_EXE:-$repo/build/win/qavpack/qavpack.exe}
exec "$repo/scripts/with-wine-session.sh" bash -c '
  . "$1/scripts/wine-env.sh"
  out=$2 src=$3 runs=$4 files=$5 folders=$6 qavpackExe=$7
  win() { echo "Z:${1//\//\\}"; }
  target=$out/installed
  # One install, timed; the tree it left is counted (the installers add their
  # uninstaller beside it), then removed untimed. Fails when the program
  # failed or left less than the whole tree.
  once() {
    rm -rf "$target"
    sync
    local start end got dirs
    start=$(date +%s.%N)
    qav_wine "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    end=$(date +%s.%N)
    got=$(find "$target" -type f -name "file*" | wc -l)
    dirs=$(find "$target" -mindepth 1 -type d | wc -l)
    if ((got != files - 1 || dirs < folders)); then
      echo "incomplete: $got files, $dirs folders from $*" >&2
      return 1
    fi
    echo "$end - $start" | bc
  }
  median() { tr " " "\n" | sort -g | awk "NF {v[++n] = \$1} END {print v[int((n + 1) / 2)]}"; }
  # copy: tree_copy.exe; qav_* and nsis_*: the installers; extract_*: qavpack.exe
  # extracting the same install package (the engine the stub shares, with its
  # decoder), which stands in where the stub cannot install a tree.
  declare -A t
  ops="copy qav_lzma nsis_lzma extract_lzma qav_store nsis_store extract_store"
  for ((r = 1; r <= runs; r++)); do
    for p in $ops; do
      case $p in
        copy) cmd=("$out/tree_copy.exe" "$(win "$src")" "$(win "$target")") ;;
        qav_*) cmd=("$out/${p}_setup.exe" /S "/D=$(win "$target")") ;;
        nsis_*) cmd=("$out/$p.exe" /S "/D=$(win "$target")") ;;
        extract_*) cmd=("$qavpackExe" extract -q "$(win "$out/qav_${p#extract_}_setup.exe")" -C "$(win "$target")") ;;
      esac
      s=$(once "${cmd[@]}") && t[$p]+=" $s"
    done
  done
  rm -rf "$target"
  echo
  echo "installing under wine             median s   / tree_copy   / NSIS same setting"
  c=$(echo "${t[copy]}" | median)
  for p in $ops; do
    if [ -z "${t[$p]:-}" ]; then
      printf "  %-30s %8s\n" "$p" "failed"
      continue
    fi
    m=$(echo "${t[$p]}" | median)
    n=
    case $p in qav_* | extract_*) n=$(echo "${t[nsis_${p#*_}]:-}" | median) ;; esac
    vs=
    [ -n "$n" ] && vs=$(printf "%17.2f" "$(echo "$m / $n" | bc -l)")
    printf "  %-30s %8.2f %12.2f %s\n" "$p" "$m" "$(echo "$m / $c" | bc -l)" "$vs"
  done
' run-tree "$repo" "$out" "$src" "$runs" "$files" "$folders" "$qavpackExe"
