#!/usr/bin/env bash
# Writes what a host can observe of every built bundle into a folder: one fingerprint file
# (hashes of audio, output points, state and texts per scenario) and one editor picture each.
# Compare two folders with `diff -r` to show that a change keeps behaviour bit for bit.
# usage: scripts/fingerprint.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=${1:?build directory}
out=${2:?output directory}
host="$build/tools/testhost/qx_testhost"
mkdir -p "$out"
for bundle in "$build"/vst3/*.vst3; do
  name=$(basename "$bundle" .vst3)
  "$host" fingerprint "$bundle" >"$out/$name.fp" &
  "$host" snapshot "$bundle" "$out/$name.png" >/dev/null &
done
wait
