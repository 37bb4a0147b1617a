#!/usr/bin/env bash
# Builds and tests the three flavours: normal, AddressSanitizer with
# UndefinedBehaviorSanitizer, and ThreadSanitizer; then runs each fuzz target
# for a bounded time (clang, AddressSanitizer), and installs a build without
# the tests into a temporary prefix to use it from C, C++, a JVM and the
# installed demo (tools/install-check.sh). Exits non-zero when any configure, build, test,
# fuzz or install check fails.
# Usage: tools/test-all.sh [normal|asan|tsan|fuzz|install ...]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${UPOS_JOBS:-$(nproc)}
flavours=("$@")
[ ${#flavours[@]} -gt 0 ] || flavours=(fuzz normal install asan tsan)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

failed=()
passed_total=0
failed_total=0
for flavour in "${flavours[@]}"; do
  case $flavour in
    fuzz)
      echo "=== fuzz: build and run each target"
      "$root/tools/fuzz/run-fuzzers.sh" "${UPOS_FUZZ_SECONDS:-60}" || failed+=("fuzz")
      continue ;;
    install)
      # Built without the tests and benchmarks, as a packager builds it.
      echo "=== install: the product build installed and used"
      if ! cmake -S "$root" -B "$root/build/product" -G Ninja -DUPOS_SANITIZE= \
             -DUPOS_BUILD_TESTS=OFF -DUPOS_BUILD_BENCH=OFF >/dev/null \
         || ! cmake --build "$root/build/product" -j "$jobs" \
         || ! "$root/tools/run-isolated.sh" "$root/tools/install-check.sh" "$root/build/product"; then
        failed+=("install")
      fi
      continue ;;
    normal) san="" ;;
    asan|tsan) san=$flavour ;;
    *) echo "unknown flavour $flavour" >&2; exit 2 ;;
  esac
  dir=$root/build/$flavour
  echo "=== $flavour: configure and build"
  if ! cmake -S "$root" -B "$dir" -G Ninja -DUPOS_SANITIZE="$san" >/dev/null \
     || ! cmake --build "$dir" -j "$jobs"; then
    failed+=("$flavour (build)")
    continue
  fi
  echo "=== $flavour: test"
  log=$dir/ctest-summary.log
  # Each flavour's tests run in namespaces of their own, so two runs on one
  # machine do not meet on the loopback addresses.
  if ! (cd "$dir" && "$root/tools/run-isolated.sh" ctest --output-on-failure -j "$jobs" --timeout 600) 2>&1 | tee "$log"; then
    failed+=("$flavour (tests)")
  fi
  # "NN% tests passed, F tests failed out of T"
  if line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1); then
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    passed_total=$((passed_total + t - f))
    failed_total=$((failed_total + f))
  fi
done

echo "tests: $passed_total passed, $failed_total failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all flavours passed: ${flavours[*]}"
