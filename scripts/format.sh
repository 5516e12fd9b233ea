#!/usr/bin/env bash
# Formats every C++ file of the project in the house style (.clang-format at the root).
#   bash scripts/format.sh          rewrite files in place
#   bash scripts/format.sh --check  list unformatted files and fail if there are any
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.cc' '*.hpp' '*.c')
if [ "${1:-}" = "--check" ]; then
  bad=()
  for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    echo "Not in the house style (run bash scripts/format.sh):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "house style: ${#files[@]} files checked"
else
  clang-format -i "${files[@]}"
fi
