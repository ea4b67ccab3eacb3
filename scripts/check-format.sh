#!/usr/bin/env bash
# Checks that the tree's C++ sources are laid out as .clang-format says, without changing them.
#
#   scripts/check-format.sh [PATH...]    check PATHs (files or folders; default: the whole tree)
#
# Exit 0 when every file is laid out as .clang-format says, 1 when one is not (clang-format names the lines),
# 2 when clang-format is missing. To lay a file out: clang-format -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format > /dev/null || { echo "$0: clang-format is not installed (scripts/deps.sh)" >&2; exit 2; }
paths=("$@")
[ ${#paths[@]} -gt 0 ] || paths=(headers demo platform tools tests bench fuzz)
mapfile -t files < <(git ls-files -- "${paths[@]}" | grep -E '\.(cpp|h)$')
[ ${#files[@]} -gt 0 ] || { echo "no sources under ${paths[*]}"; exit 0; }
if clang-format --dry-run -Werror "${files[@]}"; then
  echo "laid out as .clang-format says: ${#files[@]} files"
else
  echo "$0: not laid out as .clang-format says (clang-format -i FILE lays one out)" >&2
  exit 1
fi
