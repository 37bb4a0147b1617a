#!/bin/bash
# Builds the fuzz targets with clang and AddressSanitizer in build/fuzz and
# runs each one for a bounded time on a copy of its seed corpus.
#
#   tools/fuzz/run-fuzzers.sh [seconds]     (default 60 per target)
#
# Exits non-zero when a target finds a crash, a leak, a hang or a broken
# property; the input that did it is kept in build/fuzz/run/<target>/artifacts/.
set -euo pipefail

seconds="${1:-60}"
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build/fuzz"

# A clang without its sanitizer runtimes fails late and obscurely; say so first.
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address "$probe/p.cpp" -o "$probe/p" 2>"$probe/err"; then
  cat "$probe/err" >&2
  echo "clang++ cannot build a fuzzer here (Debian: clang and libclang-rt-14-dev)" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DUPOS_SANITIZE=asan -DUPOS_FUZZ=ON -DUPOS_BUILD_TESTS=OFF -DUPOS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzzers -j "${UPOS_JOBS:-8}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
exes=()
while read -r t; do
  if [ -n "$t" ]; then exes+=("$build/bin/$t"); fi
done < "$build/fuzzers.txt"
if [ "${#exes[@]}" -eq 0 ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi
# The targets run side by side, each on one core, so the whole run takes
# about one target's time.
run_one() {
  local exe=$1 name target work dict=()
  name="$(basename "$exe")"
  target="${name#fuzz_}"
  work="$build/run/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
  if [ -d "$here/corpus/$target" ]; then
    cp -R "$here/corpus/$target/." "$work/corpus/"
  fi
  if [ -f "$here/$target.dict" ]; then
    dict=(-dict="$here/$target.dict")
  fi
  # A single input that runs for 30 s counts as a hang.
  (cd "$work" && TMPDIR="$work/tmp" "$exe" -max_total_time="$seconds" -timeout=30 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${dict[@]}" "$work/corpus" >"$work/log" 2>&1)
}
pids=()
for exe in "${exes[@]}"; do
  echo "== $(basename "$exe"): $seconds s"
  run_one "$exe" &
  pids+=($!)
done
for i in "${!exes[@]}"; do
  exe=${exes[$i]}
  name="$(basename "$exe")"
  work="$build/run/${name#fuzz_}"
  if wait "${pids[$i]}"; then
    echo "-- $name"
    tail -n 12 "$work/log" | grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' || true
  else
    echo "!! $name failed; log: $work/log" >&2
    grep -E 'ERROR|SUMMARY|fuzz check failed|deadly signal|Test unit written' "$work/log" >&2 || tail -n 40 "$work/log" >&2
    failed+=("$name")
  fi
done

if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing passed"
