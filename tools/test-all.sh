#!/usr/bin/env bash
# Builds and tests the three flavours: normal, AddressSanitizer with
# UndefinedBehaviorSanitizer, and ThreadSanitizer. Exits non-zero when any
# configure, build or test fails. Usage: tools/test-all.sh [flavour...]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
flavours=("$@")
[ ${#flavours[@]} -gt 0 ] || flavours=(normal asan tsan)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

failed=()
for flavour in "${flavours[@]}"; do
  case $flavour in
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
  if ! (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600); then
    failed+=("$flavour (tests)")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all flavours passed: ${flavours[*]}"
