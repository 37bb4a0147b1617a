#!/usr/bin/env bash
# Runs a command in network and IPC namespaces of its own when that is
# possible (as root, with unshare and ip), so that the fixed loopback
# addresses and the claim-lock semaphores of one test run never meet those
# of another run on the same machine. Elsewhere it runs the command as it is.
# Usage: tools/run-isolated.sh command [args ...]
set -euo pipefail
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && command -v ip >/dev/null \
   && unshare --net --ipc true 2>/dev/null; then
  exec unshare --net --ipc sh -c 'ip link set lo up && exec "$@"' run-isolated "$@"
fi
exec "$@"
