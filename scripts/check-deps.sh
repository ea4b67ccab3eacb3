#!/usr/bin/env bash
# Proves that everything the tree uses from the system (headers, CMake packages, programs, Python and node modules,
# fonts) comes from a package scripts/deps.sh installs; names the using file, the thing and the package to add.
# Needs the set-up installed (it reads what dpkg installed; no network). Details: scripts/check_deps.py.
#   scripts/check-deps.sh [--deps SCRIPT] [--verbose]
set -euo pipefail
python=/usr/bin/python3
[ -x "$python" ] || { echo "check-deps: Debian's python3 is not installed: run scripts/deps.sh first" >&2; exit 2; }
exec "$python" "$(dirname "$0")/check_deps.py" "$@"
