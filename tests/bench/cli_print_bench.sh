#!/usr/bin/env bash
# What a user pays for a whole print process, from exec to exit, on one
# virtual printer on loopback with the pause between blocks lifted
# (BlockPause=0), each pair run in turn by process_bench (CPU time, wall time
# and, under strace, system calls; medians and the median pairwise ratio):
#   1. `tessera print` of a 1 KB file against `nc -N` sending the same job
#      bytes (what the printer received from tessera) into the same port;
#   2. `TSR` printing the same file without a display (the profile holds the
#      printer) against `tessera print`;
#   3. `tessera print` of a BIG_MB file against `nc -N` with its job.
# Goals: 1. at most 3x nc's CPU; 2. at most 2x tessera's; 3. at most 1.2x
# nc's CPU and system calls. Release build; nc (netcat-openbsd) and strace.
#   tests/bench/cli_print_bench.sh [BUILD_DIR, default build-rel] [RUNS, default 20] [BIG_MB, default 100]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build-rel}
RUNS=${2:-20}
BIG_MB=${3:-100}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTSR_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target tessera TSR vprinter tsr_data process_bench \
  >/dev/null

work=$(mktemp -d)
vp_pid=
cleanup() {
  if [ -n "$vp_pid" ]; then kill "$vp_pid" 2>/dev/null || true; wait "$vp_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/jobs" "$work/install" "$work/registry" "$work/run"
chmod 700 "$work/registry" "$work/run"
"$BUILD/bin/vprinter" --out "$work/jobs" --snmp-port 0 \
  --printer name=zr520,address=127.0.0.1,raw=0 >"$work/vprinter.log" 2>&1 &
vp_pid=$!
for _ in $(seq 100); do grep -q '^ready' "$work/vprinter.log" && break; sleep 0.05; done
line=$(grep '^printer zr520' "$work/vprinter.log")
raw=$(sed -E 's/.* raw [0-9.]+:([0-9]+).*/\1/' <<<"$line")
snmp=$(sed -E 's/.* snmp [0-9.]+:([0-9]+).*/\1/' <<<"$line")

cp -r "$BUILD/bin/TSR.ini" "$BUILD/bin/English.ini" "$BUILD/bin/models" "$BUILD/bin/tessera" \
  "$BUILD/bin/TSR" "$work/install/"
sed -i "s/^AgentPort=.*/AgentPort=$snmp/" "$work/install/TSR.ini"
sed -i "s/^Language=.*/Language=English.ini/" "$work/install/TSR.ini"
# Into the shipped [Transport] section: the first section of a name counts.
grep -q '^\[Transport\]' "$work/install/TSR.ini" || printf '\n[Transport]\n' >>"$work/install/TSR.ini"
sed -i -e "/^\[Transport\]/a RawPort=$raw" -e "/^\[Transport\]/a BlockPause=0" "$work/install/TSR.ini"
# TSR's profile: the virtual printer stored and marked, no main window.
cat >"$work/registry/HKEY_CURRENT_USER.reg" <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Corvane\TSR]
"PrinterNum"=dword:00000001
"Copies"=dword:00000001
"ShowDialog"="FALSE"
"ProgressAutoClose"="TRUE"

[HKEY_CURRENT_USER\Software\Corvane\TSR\Printer00]
"Model Name"="Corvane ZR520"
"Location"="Bench"
"KindPort"=dword:00000000
"IP address"="127.0.0.1"
"OutPut"="TRUE"
"PrnCopies"=dword:00000001
EOF
chmod 600 "$work/registry/HKEY_CURRENT_USER.reg"

{ printf 'TSW'; head -c 1021 /dev/urandom; } >"$work/small.tsw"
{ printf 'TSW'; head -c $((BIG_MB * 1048576 - 3)) /dev/zero; } >"$work/big.tsw"

tessera="$work/install/tessera"
# The job bytes tessera sends for a file, for nc to send the same.
job_of() {
  local before
  before=$(ls "$work/jobs" | wc -l)
  "$tessera" print --printer 127.0.0.1 "$1" >/dev/null
  for _ in $(seq 100); do [ "$(ls "$work/jobs" | wc -l)" -gt "$before" ] && break; sleep 0.05; done
  mv "$(ls -t "$work/jobs"/*.prn | head -1)" "$2"
}
job_of "$work/small.tsw" "$work/small.prn"
job_of "$work/big.tsw" "$work/big.prn"

bench="$BUILD/bin/process_bench"
clear_jobs() { find "$work/jobs" -name '*.prn' -delete; }
export TSR_REGISTRY_DIR="$work/registry" XDG_RUNTIME_DIR="$work/run"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

echo "== 1. tessera print, 1 KB file, against nc -N with the same $(stat -c %s "$work/small.prn")-byte job"
"$bench" --runs "$RUNS" --name-a "tessera print" --name-b "nc -N" --in-b "$work/small.prn" \
  --a "$tessera" print --printer 127.0.0.1 "$work/small.tsw" --b nc -N 127.0.0.1 "$raw"
clear_jobs
echo
echo "== 2. TSR without a display against tessera print, the same 1 KB file"
"$bench" --runs "$RUNS" --name-a "TSR (headless)" --name-b "tessera print" \
  --a "$work/install/TSR" "$work/small.tsw" --b "$tessera" print --printer 127.0.0.1 "$work/small.tsw"
clear_jobs
echo
echo "== 3. tessera print, $BIG_MB MB file, against nc -N with its job"
"$bench" --runs "$(( RUNS < 6 ? RUNS : 6 ))" --warmup 1 --name-a "tessera print" --name-b "nc -N" \
  --in-b "$work/big.prn" --a "$tessera" print --printer 127.0.0.1 "$work/big.tsw" \
  --b nc -N 127.0.0.1 "$raw"
clear_jobs
