#!/usr/bin/env bash
# The program on a real X server with a window manager (Xvfb and openbox),
# where the offscreen tests cannot look: TSR starts with two files and eight
# stored loopback printers, Print is pressed with the keyboard, every
# printer receives both jobs, no two progress windows overlap (their frames
# included) and the result window closes by itself. Once at 1920x1080, once
# at 2x on 3840x2160.
#   real_display_test.sh BUILD-FOLDER
# Exit 77: a tool is missing (a skip; under CI=true a failure instead).
# TSR_DESKTOP_SHOTS=DIR keeps a picture of each screen with its progress
# windows.
set -euo pipefail
BUILD=$(cd "${1:?build folder}" && pwd)
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
COUNT=8

for tool in Xvfb openbox xdotool xwininfo xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool (tools/dev installs it)" >&2
    [ "${CI:-}" = true ] && exit 1
    exit 77
  fi
done

# The X libraries keep some allocations to the end of the process; leaks are
# the offscreen tests' affair.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

. "$ROOT/tools/lib/program-folder.sh"

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
  local tenths=$1
  shift
  for ((t = 0; t < tenths; t++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The frames of the windows titled $1 as "x y width height", one a line: the
# window manager's frame windows (the children of the root) that hold them.
frames_of() {
  xwininfo -root -tree 2>/dev/null | awk -v title="\"$1\":" '
    /^     0x/ { geom = $(NF - 1) }
    /^        0x/ && $2 == title { split(geom, g, /[x+]/); print g[3], g[4], g[1], g[2] }'
}

# The progress windows' frames; fails unless all $COUNT are up.
progress_frames() {
  local frames
  frames=$(frames_of Printing) || return 1
  [ "$(grep -c . <<<"$frames")" -eq "$COUNT" ] || return 1
  echo "$frames"
}

# The printers: one process, eight loopback addresses sharing one raw port.
start_printers() {
  local jobs=$1
  for _ in 1 2 3 4 5; do
    local port=$((20000 + RANDOM % 40000)) args=()
    for ((i = 0; i < COUNT; i++)); do
      args+=(--printer "name=p$i,address=127.0.0.$((i + 2)),raw=$port,location=Desk 127.0.0.$((i + 2))")
    done
    : >"$WORK/vprinter.out"
    "$BUILD/bin/vprinter" --out "$jobs" --snmp-port 0 "${args[@]}" >"$WORK/vprinter.out" 2>&1 &
    local pid=$!
    if wait_for 100 grep -q '^ready' "$WORK/vprinter.out"; then
      PIDS+=("$pid")
      RAW_PORT=$port
      SNMP_PORT=$(awk '/^printer / {split($NF, a, ":"); print a[2]; exit}' "$WORK/vprinter.out")
      VPRINTER_PID=$pid
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  cat "$WORK/vprinter.out" >&2
  fail "the virtual printers did not start"
}

# A program folder and a profile with the eight printers, the main window
# first.
prepare_program() {
  PROGRAM="$WORK/program"
  program_folder "$PROGRAM" "$BUILD" "$ROOT" "$RAW_PORT" "$SNMP_PORT"
  # Slow enough that the progress windows stay up to be looked at.
  ini_set "$PROGRAM/TSR.ini" Transport BlockPause 40
  ini_set "$PROGRAM/TSR.ini" Main AutoCloseTime 2

  # A PDF of some 1.2 MB (a comment after its end), and a TIFF.
  cp "$ROOT/tools/samples/sample.pdf" "$ROOT/tools/samples/sample.tif" "$WORK/"
  head -c 1200000 /dev/zero | tr '\0' 'x' | fold -w 80 | sed 's/^/%/' >>"$WORK/sample.pdf"
}

write_profile() {
  local registry=$1
  mkdir -m 700 "$registry"
  {
    printf 'Windows Registry Editor Version 5.00\n\n'
    printf '[HKEY_CURRENT_USER\\Software\\Corvane\\TSR]\n'
    printf '"PrinterNum"=dword:%08x\n"Copies"=dword:00000001\n' "$COUNT"
    printf '"ShowDialog"="TRUE"\n"ProgressAutoClose"="TRUE"\n'
    for ((i = 0; i < COUNT; i++)); do
      printf '\n[HKEY_CURRENT_USER\\Software\\Corvane\\TSR\\Printer%02d]\n' "$i"
      printf '"Model Name"="Corvane ZR520"\n"Location"="Desk 127.0.0.%d"\n' $((i + 2))
      printf '"KindPort"=dword:00000000\n"IP address"="127.0.0.%d"\n' $((i + 2))
      printf '"OutPut"="TRUE"\n"PrnCopies"=dword:00000001\n'
    done
  } >"$registry/HKEY_CURRENT_USER.reg"
  chmod 600 "$registry/HKEY_CURRENT_USER.reg"
}

# True when no two of the frames on standard input overlap.
frames_apart() {
  awk '{ x[NR] = $1; y[NR] = $2; r[NR] = $1 + $3; b[NR] = $2 + $4 }
    END {
      for (i = 1; i <= NR; i++) for (j = i + 1; j <= NR; j++)
        if (x[i] < r[j] && x[j] < r[i] && y[i] < b[j] && y[j] < b[i]) {
          printf "windows %d and %d overlap\n", i, j; bad = 1
        }
      exit bad
    }'
}

# One run: $1 screen size, $2 scale factor.
run_on_screen() {
  local screen=$1 scale=$2 name="${1}@${2}x"
  echo "== $name"
  local jobs="$WORK/jobs-$name"
  mkdir -p "$jobs"
  start_printers "$jobs"
  prepare_program

  exec 3>"$WORK/display"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  local xvfb=$!
  PIDS+=("$xvfb")
  exec 3>&-
  wait_for 100 test -s "$WORK/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$WORK/display")"
  openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  local wm=$!
  PIDS+=("$wm")
  wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not start"

  export TSR_REGISTRY_DIR="$WORK/registry-$name" XDG_RUNTIME_DIR="$WORK"
  write_profile "$TSR_REGISTRY_DIR"
  # A program that does not end by itself is stopped: that is a failure.
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale timeout 120 "$PROGRAM/TSR" "$WORK/sample.pdf" \
    "$WORK/sample.tif" >"$WORK/tsr.log" 2>&1 &
  local tsr=$!
  PIDS+=("$tsr")

  local main
  wait_for 300 sh -c "xdotool search --onlyvisible --name '^Tessera Direct Print\$' >'$WORK/main'" ||
    fail "the main window did not show"
  main=$(head -n1 "$WORK/main")
  xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers alt+p

  # The windows settle once the window manager has framed them: two equal
  # looks in a row.
  local last="" now="" seen=""
  for ((t = 0; t < 200; t++)); do
    if now=$(progress_frames); then
      if [ "$now" = "$last" ]; then
        seen=$now
        break
      fi
      last=$now
    fi
    sleep 0.1
  done
  [ -n "$seen" ] || fail "$name: the $COUNT progress windows were never all up at once"
  if [ -n "${TSR_DESKTOP_SHOTS:-}" ] && command -v import >/dev/null; then
    mkdir -p "$TSR_DESKTOP_SHOTS"
    import -window root "$TSR_DESKTOP_SHOTS/progress-$name.png" || true
  fi
  frames_apart <<<"$seen" || {
    echo "$seen" >&2
    fail "$name: progress windows overlap"
  }

  wait_for 300 sh -c "xwininfo -root -tree 2>/dev/null | grep -q '\"Print Results\":'" ||
    fail "$name: the result window did not show"
  # The result window closes itself after AutoCloseTime, and the program ends.
  local rc=0
  wait "$tsr" || rc=$?
  [ "$rc" -ne 124 ] || fail "$name: the result window stayed open"
  [ "$rc" -eq 0 ] || { cat "$WORK/tsr.log" >&2; fail "$name: TSR ended with $rc"; }
  # Every printer has the PDF and the TIFF (a job per page of it).
  local first="" count
  for ((i = 0; i < COUNT; i++)); do
    count=$(find "$jobs" -name "p$i-job-*.prn" | wc -l)
    [ "$count" -ge 2 ] || fail "$name: printer p$i received $count jobs"
    [ -z "$first" ] || [ "$count" -eq "$first" ] || fail "$name: p$i received $count jobs, p0 $first"
    first=$count
    grep -qal '%PDF' "$jobs"/p"$i"-job-*.prn || fail "$name: no PDF job on p$i"
  done
  echo "$name: $((first * COUNT)) jobs on $COUNT printers, progress windows apart"

  kill "$wm" "$xvfb" "$VPRINTER_PID" 2>/dev/null || true
  wait "$wm" "$xvfb" "$VPRINTER_PID" 2>/dev/null || true
  PIDS=()
}

run_on_screen 1920x1080 1
run_on_screen 3840x2160 2
