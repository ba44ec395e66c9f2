#!/usr/bin/env bash
# The measurement behind the README's table and chart: the native benchmark
# (engines, qavpack and the peers) and the self-extracting program under wine
# against its peers, then the chart drawn from their own output:
#   bench/run-all.sh [FOLDER] [--scale S] [--runs N]
# Writes bench/results/native.txt, wine-peers.txt, results.csv and
# throughput.svg. qav's window under wine is measured by bench/run-wine.sh
# alone (about an hour).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder=$repo/build/bench-data
if (($# > 0)) && [[ $1 != --* ]]; then
  folder=$1
  shift
fi
mkdir -p "$folder" "$repo/bench/results"
folder=$(cd "$folder" && pwd)
out=$repo/bench/results
rm -f "$folder/native.csv" "$folder/wine.csv"
"$repo/bench/run-native.sh" "$folder" --sets big,small,empty --csv "$folder/native.csv" "$@" \
  | tee "$out/native.txt"
"$repo/bench/run-wine.sh" "$folder" --peers --sets big,small --csv "Z:${folder//\//\\}\\wine.csv" "$@" \
  | tee "$out/wine-peers.txt"
cat "$folder/native.csv" > "$out/results.csv"
tail -n +2 "$folder/wine.csv" >> "$out/results.csv"
python3 "$repo/bench/chart.py" "$out/throughput.svg" "$out/results.csv"
echo "chart: $out/throughput.svg"
