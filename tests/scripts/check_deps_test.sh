#!/usr/bin/env bash
# scripts/check-deps.sh on copies of scripts/deps.sh, each with one package taken out: the check must fail and name
# the package to add and a file that uses what it brings. One row a kind of use.
#   tests/scripts/check_deps_test.sh SOURCE_DIR
set -uo pipefail
root=${1:?usage: check_deps_test.sh SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# package taken out | a file the check must name as its user   (what the package brings)
cases=(
  "libstb-dev|tools/makedata/noise.cpp"                  # a header
  "libgtest-dev|tests/CMakeLists.txt"                    # a CMake package (find_package(GTest))
  "xmp|tests/tools/makedata/song_test.cpp"               # a program a test starts
  "fonts-gamaliel|tools/makedata/lettering.cpp"          # a font the data generator loads
)
failed=0
for row in "${cases[@]}"; do
  package=${row%%|*}
  user=${row#*|}
  sed -E "s/(^|[ (])$package([ )]|$)/\1\2/" "$root/scripts/deps.sh" > "$work/deps.sh"
  if bash "$work/deps.sh" --list | grep -qx "[a-z]* $package"; then
    echo "FAIL: could not take $package out of the copy of scripts/deps.sh"
    failed=1
    continue
  fi
  out=$("$root/scripts/check-deps.sh" --deps "$work/deps.sh" 2>&1)
  status=$?
  if [ $status -ne 1 ] || ! grep -q "add $package to" <<< "$out" || ! grep -q "^check-deps: $user:" <<< "$out"; then
    echo "FAIL: without $package the check exited $status and did not name $package for $user:"
    echo "$out"
    failed=1
  else
    echo "ok: without $package: $(grep -m1 "add $package to" <<< "$out")"
  fi
done
exit $failed
