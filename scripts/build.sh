#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds every plug-in and installs the bundles
# into ~/.vst3 (VST3 hosts) with links in ~/.vst (VST2 hosts).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$(nproc)"
mkdir -p "$HOME/.vst3" "$HOME/.vst"
for bundle in build/release/vst3/*.vst3; do
  [ -d "$bundle" ] || continue
  name=$(basename "$bundle" .vst3)
  rm -rf "$HOME/.vst3/$name.vst3"
  cp -r "$bundle" "$HOME/.vst3/"
  ln -sfn "$HOME/.vst3/$name.vst3/Contents/x86_64-linux/$name.so" "$HOME/.vst/$name.so"
  echo "installed $HOME/.vst3/$name.vst3"
done
