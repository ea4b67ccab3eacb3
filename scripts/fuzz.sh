#!/usr/bin/env bash
# Fuzzes every reader of outside input with libFuzzer (Debian's clang, with the address and
# undefined-behaviour sanitizers): the configuration, scene, normals-cache, picture, song and
# draw-set-ups-cache readers, each for FUZZ_SECONDS (default 60) from its seed corpus in
# fuzz/corpus/<name>/ (the scene reader also from the generated scenes in
# build/show/data/geometry/ when they exist).
# New inputs go to build-sanitize/corpus/<name>/, findings to build-sanitize/findings/<name>/.
# Prints the executions and coverage of each target; exits 1 when any target found a fault.
# Usage: scripts/fuzz.sh [name...]   (names: settings scene normals picture song drawsetups)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
# The sanitized build folder of scripts/sanitize.sh: both configure it alike (clang, sanitizers, coverage).
dir=${FUZZ_DIR:-${SANITIZE_DIR:-build-sanitize}}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(settings scene normals picture song drawsetups)

scripts/deps.sh --sanitize
# The libFuzzer runtime comes in a package of its own; make sure the compiler finds it.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2> "$probe/log"; then
  echo "clang++ cannot link a libFuzzer program:" >&2
  cat "$probe/log" >&2
  exit 1
fi

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON \
  -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=OFF "${launcher[@]}" > /dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target $(printf 'fuzz_%s ' "${targets[@]}")

export VORN_HEADLESS=1 VORN_GL_CHECKS=1
# Leaks are reported at the end of a run, not per input: the engine keeps what it loads.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for name in "${targets[@]}"; do
  program="$dir/fuzz/fuzz_$name"
  corpus="$dir/corpus/$name"
  findings="$dir/findings/$name"
  mkdir -p "$corpus" "$findings"
  seeds=("fuzz/corpus/$name")
  if [ "$name" = scene ] && ls build/show/data/geometry/*.3ds > /dev/null 2>&1; then
    mkdir -p "$dir/generated-scenes"
    cp build/show/data/geometry/*.3ds "$dir/generated-scenes/"
    seeds+=("$dir/generated-scenes")
  fi
  log="$dir/fuzz_$name.log"
  status=0
  "$program" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" > "$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -1 || true)
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "fuzz_$name: FAULT FOUND (exit $status) after ${runs:-?} executions; see $log and $findings/"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" | head -5 || true
  else
    echo "fuzz_$name: ${runs:-?} executions in ${seconds} s, ${cov:-no coverage line}"
  fi
done
exit $failed
