#!/usr/bin/env bash
# Draws every plug-in's editor with the toolkit's offscreen renderer while the plug-in plays
# a few seconds of a groove, into docs/editors/<Name>.png (the pictures of the README).
# Run it after changing an editor, a UI description or the art generator.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" >/dev/null
mkdir -p docs/editors
for bundle in build/release/vst3/*.vst3; do
  [ -d "$bundle" ] || continue
  name=$(basename "$bundle" .vst3)
  build/release/tools/testhost/qx_testhost snapshot "$bundle" "docs/editors/$name.png" --seconds 4
done
