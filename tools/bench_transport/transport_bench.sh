#!/usr/bin/env bash
# Raw TCP transport time and CPU on loopback: one job of MB megabytes (default
# 50) through CRawSocket with the pause set to 0, against a plain socket copy
# and nc into the same sink (the virtual printer's raw port); then the rate
# with the default pause against its one-block-per-pause ceiling.
#   tools/bench_transport/transport_bench.sh [BUILD_DIR] [MB]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
MB=${2:-50}
cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target tsr_transport_bench >/dev/null
file=$(mktemp)
trap 'rm -f "$file"' EXIT
head -c $((MB * 1024 * 1024)) /dev/urandom >"$file"
"$BUILD/bin/tsr_transport_bench" "$file"
