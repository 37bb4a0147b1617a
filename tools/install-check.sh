#!/usr/bin/env bash
# Installs a build into a temporary prefix and uses it as an integrator
# would: the headers compile alone as C99 and C++17 with -Wall -Werror; a C
# host builds through pkg-config and a C++ host through the CMake package;
# the soname and the exported names are checked; the C host and a JVM host
# (JNA, -Xcheck:jni) print on the installed simulator, and the installed
# demo on its own simulator with the installed library and sample.
#   tools/install-check.sh [build folder]     (default build/normal)
# Run it in namespaces of its own (tools/run-isolated.sh): it uses the
# loopback addresses 127.0.0.250 and 127.0.0.251, and the demo 127.0.0.2. The printing steps claim
# the printer, whose key file the product library keeps in /etc/: they run
# only when this user may write there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/normal}
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install-check: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(find "$prefix" -name libuposdevice.so -printf '%h\n' | head -n 1)
[ -n "$libdir" ] || fail "no libuposdevice.so in the prefix"
inc=$prefix/include/uposdevice
export PKG_CONFIG_PATH=$libdir/pkgconfig

echo "== installed files"
(cd "$prefix" && find . -type f -o -type l | sort)
for required in "$libdir/libuposdevice.so.1" "$libdir/libQuennel.so" "$libdir/libTarvash.so" \
                "$inc/uposdevice.h" "$inc/uposimage.h" "$libdir/pkgconfig/uposdevice.pc" \
                "$prefix/bin/printer-simulator" "$prefix/bin/upos-demo"; do
  [ -e "$required" ] || fail "$required is not installed"
done
for forbidden in libuposdevice_testing.so libQuennelNoDebug.so libusb-0.1.so.4; do
  ! find "$prefix" -name "$forbidden*" | grep -q . || fail "$forbidden must not be installed"
done

echo "== soname and exports"
soname=$(readelf -d "$libdir/libuposdevice.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libuposdevice.so.1 ] || fail "soname is '$soname', not libuposdevice.so.1"
[ -L "$libdir/libuposdevice.so" ] || fail "libuposdevice.so is not the development link"
grep -v '^#' "$root/api/exported-symbols.txt" | sed '/^\s*$/d' | sort >"$work/listed"
nm -D --defined-only "$libdir/libuposdevice.so" | awk '{print $3}' | sort >"$work/exported"
diff "$work/listed" "$work/exported" >/dev/null || {
  diff "$work/listed" "$work/exported" >&2 || true
  fail "exported names differ from api/exported-symbols.txt"
}

echo "== headers alone"
for h in "$inc"/*.h; do
  printf '#include <%s>\n' "$(basename "$h")" >"$work/one.c"
  gcc -std=c99 -Wall -Wextra -Werror -fsyntax-only -I"$inc" "$work/one.c" || fail "$h as C99"
  cp "$work/one.c" "$work/one.cpp"
  g++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I"$inc" "$work/one.cpp" || fail "$h as C++17"
done

echo "== C host through pkg-config, C++ host through the CMake package"
# shellcheck disable=SC2046
gcc -std=c99 -Wall -Wextra -Werror -o "$work/c_host" "$root/tests/install/c_host.c" \
  $(pkg-config --cflags --libs uposdevice) -Wl,-rpath,"$libdir"
cmake -S "$root/tests/install/consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/consumer/cxx_host"

if [ ! -w /etc/ ]; then
  echo "== printing skipped: the claim lock needs to write its key file in /etc/"
  exit 0
fi

# The simulator's "<<" lines as one line of hex bytes.
received_hex() {
  awk '/^<< /{ print substr($0, 14, 47) }' "$1" | tr -s ' \n' ' '
}
hex_of() { printf '%s' "$1" | od -An -tx1 | tr 'a-f' 'A-F' | tr -s ' \n' ' '; }

echo "== C host on the installed simulator"
"$prefix/bin/printer-simulator" --tcp 127.0.0.250 --family receipt --wait-address 60 >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q listening "$work/sim.log" && break; sleep 0.1; done
"$work/c_host" 127.0.0.250 || fail "the C host failed"
for _ in $(seq 100); do
  received_hex "$work/sim.log" | grep -q "$(hex_of 'Printed from C')" && break
  sleep 0.1
done
received_hex "$work/sim.log" | grep -q "$(hex_of 'Printed from C')" || fail "the simulator did not receive the C host's line"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=

echo "== JVM host through JNA"
jna=/usr/share/java/jna.jar
[ -f "$jna" ] || fail "no $jna (Debian: libjna-java)"
mkdir -p "$work/jvm"
javac -d "$work/jvm" -cp "$jna" "$root/tests/install/JnaHost.java"
java -Xcheck:jni -cp "$jna:$work/jvm" JnaHost "$libdir/libuposdevice.so" "$prefix/bin/printer-simulator" \
  127.0.0.251 >"$work/jvm.log" 2>&1 || { cat "$work/jvm.log" >&2; fail "the JVM host failed"; }
grep -v -e '^WARNING' -e '^\s*at ' -e '^\s*- locked' "$work/jvm.log"
! grep -q 'FATAL ERROR' "$work/jvm.log" || fail "the JVM reported a fatal JNI error"
echo "== the installed demo on its installed library and sample"
"$prefix/bin/upos-demo" >"$work/demo.log" 2>&1 || { cat "$work/demo.log" >&2; fail "the installed demo failed"; }
grep -q '^CClose -> 0' "$work/demo.log" && grep -q 'CORNER SHOP' "$work/demo.log" \
  || { cat "$work/demo.log" >&2; fail "the installed demo did not print its receipt"; }
echo "install-check passed"
