#!/usr/bin/env bash
# Print-run benchmark: eight virtual printers on loopback, ten 5 MB files,
# no pause between blocks. Prints the run's wall time (run_s) against the
# ideal transfer (ideal_s: plain sockets copying the same bytes in parallel)
# and their ratio; the waits the links imposed (waits_s, the longest of any
# printer, counted as they happen; gaps = nine between ten jobs when nothing
# was retried); the floor (floor_s: the slowest printer's own transfer, its
# files alone on the machine, plus its own waits, and never below ideal_s)
# and the run against it (run_per_floor, goal at most 1.05);
# the CPU time (the virtual printers run in the same process and are counted
# too) and the peak resident set (goal: at most 60 MB).
#   tests/bench/print_run_bench.sh [build folder, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTSR_GUI=OFF -DTSR_BENCH=ON \
  >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target print_run_bench
"$BUILD/bin/print_run_bench" --benchmark_counters_tabular=true
