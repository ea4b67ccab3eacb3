# The sanitizers' settings for every sanitized run (sourced, with the sanitized build folder as its argument):
# stop at the first report, check leaks at exit against the suppressions of what the system's libraries keep, and
# keep every loaded library loaded until that check (tests/sanitizer/keep_libraries_loaded.c says why).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
keep_loaded=$(cd "${1:?sanitizer-env.sh: give the sanitized build folder}" && pwd)/tests/sanitizer/libkeep_libraries_loaded.so
if [ ! -f "$keep_loaded" ]; then
  echo "sanitizer-env: $keep_loaded is missing: build the sanitized tree first" >&2
  return 2
fi
export LD_PRELOAD=$keep_loaded${LD_PRELOAD:+:$LD_PRELOAD}
