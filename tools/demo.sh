#!/usr/bin/env bash
# Tessera's main job, on loopback only: starts a virtual Corvane ZR520, sets
# up a demo profile whose stored printer is that printer (print at once,
# without the main dialog), prints a sample PDF and a sample three-page TIFF
# (Group 4, JPEG, Group 4: split into one job per page) with TSR, and lists
# the jobs the virtual printer received.
#   tools/demo.sh BUILD-FOLDER
# Everything it makes lives in a temporary folder that is removed at the end;
# the user's own profile is not touched.
set -euo pipefail
BUILD=$(cd "${1:?build folder}" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
VPRINTER_PID=
TSR_PID=
cleanup() {
  # A demo stopped early takes the program with it (timeout passes the signal on).
  if [ -n "$TSR_PID" ]; then kill "$TSR_PID" 2>/dev/null || true; fi
  if [ -n "$VPRINTER_PID" ]; then kill "$VPRINTER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

. "$ROOT/tools/lib/program-folder.sh"

# 1. The virtual printer: free raw and SNMP ports on 127.0.0.1.
mkdir -p "$WORK/jobs"
"$BUILD/bin/vprinter" --out "$WORK/jobs" --snmp-port 0 \
  --printer name=zr520,address=127.0.0.1,raw=0,location=Demo\ desk >"$WORK/vprinter.out" 2>&1 &
VPRINTER_PID=$!
for _ in $(seq 100); do
  grep -q '^ready' "$WORK/vprinter.out" && break
  kill -0 "$VPRINTER_PID" 2>/dev/null || { cat "$WORK/vprinter.out" >&2; exit 1; }
  sleep 0.1
done
read -r _ _ _ RAW _ SNMP < <(grep '^printer ' "$WORK/vprinter.out")
RAW_PORT=${RAW##*:}
SNMP_PORT=${SNMP##*:}
echo "== virtual ZR520: raw port 127.0.0.1:$RAW_PORT, SNMP 127.0.0.1:$SNMP_PORT"

# 2. A program folder whose setup file points the transports at it.
PROGRAM="$WORK/program"
program_folder "$PROGRAM" "$BUILD" "$ROOT" "$RAW_PORT" "$SNMP_PORT"
# On a desktop the result window shows the outcome for a few seconds only.
ini_set "$PROGRAM/TSR.ini" Main AutoCloseTime 5

# 3. The demo profile: one stored printer, marked for output. On a desktop the
# main window opens first with the samples listed (Print prints them); without
# a display they are printed at once.
SHOW_DIALOG=FALSE
WAIT=120
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then SHOW_DIALOG=TRUE WAIT=900; fi
export TSR_REGISTRY_DIR="$WORK/registry"
mkdir -m 700 "$TSR_REGISTRY_DIR"
cat >"$TSR_REGISTRY_DIR/HKEY_CURRENT_USER.reg" <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Corvane\TSR]
"PrinterNum"=dword:00000001
"Copies"=dword:00000001
"ShowDialog"="FALSE"
"ProgressAutoClose"="TRUE"

[HKEY_CURRENT_USER\Software\Corvane\TSR\Printer00]
"Model Name"="Corvane ZR520"
"Location"="Demo desk"
"KindPort"=dword:00000000
"IP address"="127.0.0.1"
"OutPut"="TRUE"
"PrnCopies"=dword:00000001
EOF
sed -i "s/\"ShowDialog\"=\"FALSE\"/\"ShowDialog\"=\"$SHOW_DIALOG\"/" "$TSR_REGISTRY_DIR/HKEY_CURRENT_USER.reg"
chmod 600 "$TSR_REGISTRY_DIR/HKEY_CURRENT_USER.reg"

# 4. Print. Results come on standard error, one line per file.
cp "$ROOT/tools/samples/sample.pdf" "$ROOT/tools/samples/sample.tif" "$WORK/"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
export XDG_RUNTIME_DIR="$WORK"
echo "== TSR sample.pdf sample.tif"
# Without windows nobody could press Retry: a run that hangs is stopped.
timeout "$WAIT" "$PROGRAM/TSR" "$WORK/sample.pdf" "$WORK/sample.tif" &
TSR_PID=$!
if ! wait "$TSR_PID"; then
  echo "TSR did not finish" >&2
  exit 1
fi
TSR_PID=

# 5. What the printer received.
kill -INT "$VPRINTER_PID"
wait "$VPRINTER_PID" || true
VPRINTER_PID=
echo "== jobs received by the virtual printer"
for job in "$WORK"/jobs/*.prn; do
  [ -e "$job" ] || { echo "(none)"; exit 1; }
  name=$(grep -a -m1 '^@PJL JOB NAME=' "$job" | cut -d'"' -f2)
  language=$(grep -a -m1 '^@PJL ENTER LANGUAGE=' "$job" | cut -d= -f2)
  printf '%s  %6d bytes  %-14s %s\n' "$(basename "$job")" "$(stat -c %s "$job")" "$name" "$language"
done

# 6. Without a display the run had no windows: pictures of the progress and
# result windows in the states such a run goes through.
if [ "${QT_QPA_PLATFORM:-}" = offscreen ] && [ -x "$BUILD/bin/tsr_screenshots" ]; then
  SHOTS="$BUILD/screenshots"
  "$BUILD/bin/tsr_screenshots" "$SHOTS" progress-printing progress-finished \
    result-every-outcome >/dev/null
  echo "== no display, so no windows: pictures of the progress and result windows in $SHOTS"
  ls "$SHOTS"/progress-printing.png "$SHOTS"/progress-finished.png "$SHOTS"/result-every-outcome.png
fi
