#!/usr/bin/env bash
# Device search benchmark (root: it makes its own network namespace): 255
# listed addresses on two subnets, 60 live virtual printers, 195 silent,
# search time-out 1 s. Prints each phase's wall time against its floor, the
# threads and sockets at peak and the peak RSS. Extra arguments go to the
# program (--address-timeout-ms N: per-address exchanges, default 3000).
#   tests/bench/search_bench.sh [build folder, default build-bench] [args...]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build-bench}
shift || true
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTSR_GUI=OFF -DTSR_BENCH=ON \
  >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target search_bench
"$BUILD/bin/search_bench" "$@"
