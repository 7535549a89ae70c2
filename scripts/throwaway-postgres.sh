#!/bin/sh
# Runs a command beside a throwaway PostgreSQL cluster that pg_virtualenv
# (postgresql-common) makes for it and removes after, its connection in
# the environment (PGHOST=127.0.0.1, PGPORT, PGUSER, PGPASSWORD): the
# tests of PostGIS output and the README's database commands.
#
# -t keeps the cluster in a temporary directory even as root. The server
# listens on 127.0.0.1 alone (the blank after the address keeps
# pg_createcluster from taking it for a number and leaving it unquoted), in
# a network namespace of its own (own-network.sh): pg_virtualenv takes the
# first port it finds free and starts the server later, so two runs side by
# side could take the same one. Its socket, which is named by the port, is
# kept in a directory of its own, as every run may now take port 5432.
set -eu
here=$(dirname "$0")
sockets=$(mktemp -d "${TMPDIR:-/tmp}/carvelin-postgres.XXXXXX")
trap 'rm -rf "$sockets"' EXIT
chmod 755 "$sockets"
# As root, pg_virtualenv runs the server as postgres.
[ "$(id -u)" -ne 0 ] || chown postgres "$sockets"
"$here/own-network.sh" pg_virtualenv -t -o "listen_addresses=127.0.0.1 " -c "--socketdir=$sockets" \
  env PGHOST=127.0.0.1 "$@"
