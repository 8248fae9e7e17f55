#!/usr/bin/env bash
# Builds the libFuzzer target with clang and runs it for a bounded time, one process
# per job over a shared corpus seeded with the sample grade sheets and one sheet
# larger than a block of the row store. Prints the total number of inputs run; fails
# if any job found a crash.
#   scripts/fuzz.sh [seconds, default 120] [jobs, default nproc] [runs per job, default unbounded]
#   scripts/fuzz.sh --build      only builds it (scripts/test.sh does, so it keeps building)
set -euo pipefail
cd "$(dirname "$0")/.."

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSARY_FUZZ=ON -DTESSARY_TESTS=OFF -DTESSARY_BENCH=OFF
cmake --build build-fuzz --target fuzz_gradesheet -j "${FUZZ_BUILD_JOBS:-$(nproc)}"
[ "${1:-}" = "--build" ] && exit 0

seconds=${1:-120}
jobs=${2:-$(nproc)}
runs=${3:--1}

corpus=build-fuzz/corpus
logs=build-fuzz/fuzz-logs
rm -rf "$corpus"
mkdir -p "$corpus" "$logs"
cp tests/data/samples/*.csv tests/data/samples/*.tsv tests/data/samples/*.txt "$corpus"/
# Inputs may be long enough that the input list's rows fill more than the row store's
# first block (64 KB); one seed already does.
max_len=131072
: >"$corpus/large.tsv"
while [ "$(stat -c %s "$corpus/large.tsv")" -lt 100000 ]; do cat tests/data/samples/*.tsv >>"$corpus/large.tsv"; done
rm -f "$logs"/*.log

# No allocation stacks, no fill of new blocks and a small quarantine (every input
# frees and refills both lists, which would otherwise touch fresh pages each time):
# several times the executions (rerun a crashing input alone with the defaults to see
# where its memory came from).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:malloc_context_size=0:max_malloc_fill_size=0:quarantine_size_mb=16"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$PWD/build-fuzz/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
pids=()
for job in $(seq 1 "$jobs"); do
  (cd "$logs" && exec ../fuzz/fuzz_gradesheet -max_total_time="$seconds" -runs="$runs" -max_len="$max_len" -timeout=10 \
     -rss_limit_mb=4096 -print_final_stats=1 -seed="$job" ../corpus >"job$job.log" 2>&1) &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done

total=$(grep -h "stat::number_of_executed_units" "$logs"/*.log | awk '{sum += $2} END {print sum + 0}')
echo "executions: $total in $jobs jobs (at most ${seconds}s each)"
if [ "$failed" -ne 0 ]; then
  echo "a job failed; see $logs" >&2
  grep -l "ERROR\|check failed" "$logs"/*.log >&2 || true
  exit 1
fi
