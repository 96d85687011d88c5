#!/usr/bin/env bash
# Runs Tessera's main job from a build folder. Grows with the print engine.
set -euo pipefail
BUILD=${1:?build folder}
exec "$BUILD/bin/TSR" "${@:2}"
