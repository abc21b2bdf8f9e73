#!/usr/bin/env bash
# with_postgresql.sh COMMAND [ARGS...]: runs COMMAND beside a private PostgreSQL cluster made for
# it (initdb into a temporary directory, the server on a free loopback port, its socket in that
# directory), stopped and removed at the end whatever COMMAND did. COMMAND finds the server in
# COLLECTOR_TEST_POSTGRESQL, postgresql://USER@127.0.0.1:PORT, and commands that restart, stop and
# start it in COLLECTOR_TEST_POSTGRESQL_RESTART, _STOP and _START. Run as root, the cluster belongs
# to the postgres user, since PostgreSQL refuses to run as root.
set -euo pipefail

pg_bin=${KORVANIS_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
[ -x "$pg_bin/initdb" ] || { echo "with_postgresql.sh: no PostgreSQL server (initdb) under /usr/lib/postgresql" >&2; exit 1; }

dir=$(mktemp -d /tmp/collector-pg-XXXXXX)
as_owner=()
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  user=postgres
  chown postgres: "$dir"
  as_owner=(runuser -u postgres --)
fi

cleanup() {
  "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

if ! "${as_owner[@]}" "$pg_bin/initdb" -D "$dir/data" -U "$user" --auth=trust -E UTF8 --no-locale --no-sync \
    >"$dir/initdb.log" 2>&1; then
  cat "$dir/initdb.log" >&2
  exit 1
fi

# A free port: ask the kernel, then try the next ones if another program takes it first.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
started=no
for attempt in 1 2 3 4 5; do
  if "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=200" start >/dev/null; then
    started=yes
    break
  fi
  port=$((port + attempt))
done
if [ "$started" != yes ]; then
  cat "$dir/server.log" >&2
  exit 1
fi

export COLLECTOR_TEST_POSTGRESQL="postgresql://$user@127.0.0.1:$port"
# For the tests that the collector goes on after its database server restarts, or was away.
pg_ctl="${as_owner[*]} $pg_bin/pg_ctl -D $dir/data -l $dir/server.log -m fast -w"
export COLLECTOR_TEST_POSTGRESQL_RESTART="$pg_ctl restart"
export COLLECTOR_TEST_POSTGRESQL_STOP="$pg_ctl stop"
export COLLECTOR_TEST_POSTGRESQL_START="$pg_ctl -o '-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=200' start"
status=0
"$@" || status=$?
exit "$status"
