#!/usr/bin/env bash
# Builds the impulse-file loader's libFuzzer target with clang (whatever compiler builds
# the project) and runs it for a while over a seed corpus written here.
# Usage: run_fuzz.sh <repository root> <work folder> <seconds>
set -euo pipefail
root=$1 work=$2 seconds=$3
cxx=$(command -v clang++ || command -v clang++-14 || true)
if [[ -z "$cxx" ]]; then
  echo "clang++ not found: fuzzing skipped"
  exit 77
fi
mkdir -p "$work/corpus"
flags=(-std=c++20 -O1 -g -ffp-contract=off -I"$root" -I"$root/tests/amp")
"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "$root/tests/amp/fuzz_ir_loader.cpp" "$root/plugins/amp/ir_loader.cpp" -o "$work/fuzz_ir_loader"
"$cxx" "${flags[@]}" "$root/tests/amp/fuzz_seeds.cpp" -o "$work/fuzz_seeds"
"$work/fuzz_seeds" "$work/corpus"
# The sanitizer options of the surrounding build are meant for it, not for the fuzzer.
unset ASAN_OPTIONS UBSAN_OPTIONS
"$work/fuzz_ir_loader" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus"
