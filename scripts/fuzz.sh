#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs each for SECONDS (default 60).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     all targets, or the ones named
#   FUZZ_JOBS=2 scripts/fuzz.sh 600           two targets at a time
#   scripts/fuzz.sh --seeds                   rewrite fuzz/seeds with the core's writer
#
# Each target starts from its kept seeds (fuzz/seeds/TARGET) and a working
# corpus in build/fuzz/corpus/TARGET. An input that crashes, hangs or trips a
# sanitizer lands in build/fuzz/findings/TARGET and the script fails; copy it
# into fuzz/regressions/TARGET, where the native unit tests replay it, and fix
# the fault. Logs: build/fuzz/logs/TARGET.log. Installs clang when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

need=()
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-dev)
dpkg-query -W -f='${Status}' cmake 2>/dev/null | grep -q 'install ok installed' || need+=(cmake make)
if ((${#need[@]})); then
  echo "fuzz: installing ${need[*]}"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

build=build/fuzz
CC=clang CXX=clang++ cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

if [ "${1:-}" = --seeds ]; then
  "$build/make_seeds" fuzz/seeds
  echo "fuzz: seeds written to fuzz/seeds"
  exit 0
fi

seconds=60
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=($(sed -n 's/^qav_fuzz_target(\(.*\))$/\1/p' fuzz/CMakeLists.txt))
fi

# The restore target writes files; a memory-backed folder spares the disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

run_one() {
  local t=$1
  local corpus=$build/corpus/$t findings=$build/findings/$t log=$build/logs/$t.log
  mkdir -p "$corpus" "$findings" "$build/logs" "fuzz/seeds/$t"
  local status=0
  # The targets' own output (qavpack's messages) is dropped; libFuzzer keeps its report.
  "$build/${t}_fuzz" "$corpus" "fuzz/seeds/$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -close_fd_mask=3 -artifact_prefix="$findings/" -print_final_stats=1 \
    >"$log" 2>&1 || status=$?
  local last
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  local execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  local rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "$t: ${execs:-?} runs in ${seconds}s, ${rate:-?} exec/s; last: ${last:-none}"
  if ((status != 0)) || [ -n "$(ls -A "$findings")" ]; then
    echo "$t: FINDINGS in $findings (see $log)"
    return 1
  fi
}

jobs=${FUZZ_JOBS:-1}
failed=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if ((${#pids[@]} >= jobs)); then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
exit $failed
