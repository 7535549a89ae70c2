#!/bin/sh
# Runs a command where the ports are its own: in a network namespace of its
# own, only its loopback up, so that the servers a test starts (a view on
# the README's port 8765, a throwaway PostgreSQL) meet nothing else on the
# machine, another checkout's tests included, and nothing meets them. The
# command finds CARVELIN_OWN_NETWORK=1 there. Making one needs root (or
# CAP_SYS_ADMIN); without, the command runs as it is, and this says so.
set -eu
if [ "${CARVELIN_OWN_NETWORK:-}" = 1 ]; then
  exec "$@"
fi
if unshare --net true 2>/dev/null; then
  # shellcheck disable=SC2016
  exec unshare --net sh -c 'ip link set dev lo up && CARVELIN_OWN_NETWORK=1 exec "$@"' own-network "$@"
fi
echo "own-network.sh: no network namespace of its own (that needs root): $1 shares the machine's ports" >&2
exec "$@"
