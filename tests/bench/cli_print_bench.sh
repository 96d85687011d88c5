#!/usr/bin/env bash
# Fixed cost of `tessera print`: one 1 KB file on one virtual printer on
# loopback, from exec to exit, against nc sending the same job (the bytes the
# printer received from tessera) into the same raw port. The pause between
# blocks is lifted (BlockPause=0) so that only the sender rules' own waits
# remain; `--version` shows the cost of starting the program at all. Prints
# the median and mean of RUNS runs (default 20) in milliseconds and the
# difference of the medians (goal: at most 30 ms).
#   tests/bench/cli_print_bench.sh [BUILD_DIR, default build] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
RUNS=${2:-20}
cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target tessera vprinter tsr_data >/dev/null

work=$(mktemp -d)
vp_pid=
cleanup() {
  if [ -n "$vp_pid" ]; then kill "$vp_pid" 2>/dev/null || true; wait "$vp_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/jobs" "$work/install"
"$BUILD/bin/vprinter" --out "$work/jobs" --snmp-port 0 \
  --printer name=zr520,address=127.0.0.1,raw=0 >"$work/vprinter.log" 2>&1 &
vp_pid=$!
for _ in $(seq 100); do grep -q '^ready' "$work/vprinter.log" && break; sleep 0.05; done
line=$(grep '^printer zr520' "$work/vprinter.log")
raw=$(sed -E 's/.* raw [0-9.]+:([0-9]+).*/\1/' <<<"$line")
snmp=$(sed -E 's/.* snmp [0-9.]+:([0-9]+).*/\1/' <<<"$line")

cp -r "$BUILD/bin/TSR.ini" "$BUILD/bin/English.ini" "$BUILD/bin/models" "$BUILD/bin/tessera" \
  "$work/install/"
sed -i "s/^AgentPort=.*/AgentPort=$snmp/" "$work/install/TSR.ini"
# Into the shipped [Transport] section: the first section of a name counts.
grep -q '^\[Transport\]' "$work/install/TSR.ini" || printf '\n[Transport]\n' >>"$work/install/TSR.ini"
sed -i -e "/^\[Transport\]/a RawPort=$raw" -e "/^\[Transport\]/a BlockPause=0" "$work/install/TSR.ini"
{ printf 'TSW'; head -c 1021 /dev/urandom; } >"$work/doc.tsw"

now_ns() { date +%s%N; }
# Runs "$@" RUNS times; prints the median and the mean in ms.
measure() {
  local times=() start
  for _ in $(seq "$RUNS"); do
    start=$(now_ns)
    "$@" >/dev/null 2>&1
    times+=($(( ($(now_ns) - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1; s += $1 }
    END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
          printf "%.1f %.1f\n", m / 1000, s / NR / 1000 }'
}

tessera="$work/install/tessera"
"$tessera" print --printer 127.0.0.1 "$work/doc.tsw" >/dev/null
job=$(ls "$work/jobs"/*.prn | head -1)

read -r start_med start_mean < <(measure "$tessera" --version)
send_job() { nc -N 127.0.0.1 "$raw" <"$job"; }
read -r nc_med nc_mean < <(measure send_job)
read -r cli_med cli_mean < <(measure "$tessera" print --printer 127.0.0.1 "$work/doc.tsw")

printf '%-34s %10s %10s\n' "runs: $RUNS, job: $(stat -c %s "$job") bytes" median_ms mean_ms
printf '%-34s %10s %10s\n' "nc -N (same job)" "$nc_med" "$nc_mean"
printf '%-34s %10s %10s\n' "tessera --version (start only)" "$start_med" "$start_mean"
printf '%-34s %10s %10s\n' "tessera print" "$cli_med" "$cli_mean"
# Every run delivered its job (nc's and tessera's, and the first one).
printf '%-34s %10s\n' "jobs received (expected $((2 * RUNS + 1)))" \
  "$(find "$work/jobs" -name '*.prn' -size +0 | wc -l)"
awk -v c="$cli_med" -v n="$nc_med" 'BEGIN { d = c - n;
  printf "%-34s %10.1f   (goal <= 30 ms: %s)\n", "tessera print - nc", d, d <= 30 ? "met" : "NOT met" }'
