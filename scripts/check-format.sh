#!/usr/bin/env bash
# Fails when a tracked C++ file does not match .clang-format; `--fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
[ ${#files[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/stashwell-format.$$; then
  grep -E '^[^ ]+:[0-9]+:[0-9]+: error' /tmp/stashwell-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  rm -f /tmp/stashwell-format.$$
  echo "Run scripts/check-format.sh --fix (clang-format) and commit the result."
  exit 1
fi
rm -f /tmp/stashwell-format.$$
