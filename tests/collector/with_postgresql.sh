#!/usr/bin/env bash
# with_postgresql.sh [--standby] COMMAND [ARGS...]: runs COMMAND beside a private PostgreSQL cluster
# made for it (initdb into a temporary directory, the server on a free loopback port, its socket in
# that directory), stopped and removed at the end whatever COMMAND did. COMMAND finds the server in
# COLLECTOR_TEST_POSTGRESQL, postgresql://USER@127.0.0.1:PORT, and commands that restart, stop and
# start it in COLLECTOR_TEST_POSTGRESQL_RESTART, _STOP and _START, and that freeze and thaw it
# (SIGSTOP and SIGCONT to each of its processes) in _FREEZE and _THAW; a role that must give a
# password, COLLECTOR_TEST_PASSWORD_ROLE, with COLLECTOR_TEST_PASSWORD. With --standby, a streaming
# standby of it (pg_basebackup -R) runs beside it too, found in COLLECTOR_TEST_STANDBY, stopped and
# started by COLLECTOR_TEST_STANDBY_STOP and _START. Run as root, the clusters belong to the
# postgres user, since PostgreSQL refuses to run as root.
set -euo pipefail

standby=no
if [ "${1:-}" = --standby ]; then
  standby=yes
  shift
fi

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
  [ -f "$dir/signal-all.sh" ] && bash "$dir/signal-all.sh" "$dir" CONT >/dev/null 2>&1 # a test that froze it and ended
  for cluster in standby data; do
    if [ -d "$dir/$cluster" ]; then
      "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$dir/$cluster" -m fast -w stop >/dev/null 2>&1 || true
    fi
  done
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
# One role that must give its password over TCP, as a server elsewhere would have it.
password_role=collector_with_password
sed -i "1i host all $password_role 127.0.0.1/32 scram-sha-256" "$dir/data/pg_hba.conf"

# start_cluster NAME [SETTINGS]: starts the cluster in $dir/NAME on a free port, which it leaves in
# $port, and its server's options in $options: asks the kernel for a port, then tries the next ones
# if another program takes it first.
start_cluster() {
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  for attempt in 1 2 3 4 5; do
    options="-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=200 ${2:-}"
    if "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$dir/$1" -l "$dir/$1.log" -w -t 60 -o "$options" start >/dev/null; then
      return 0
    fi
    port=$((port + attempt))
  done
  cat "$dir/$1.log" >&2
  exit 1
}

# pg_ctl_of NAME PORT: the command that stops, starts and restarts the cluster in $dir/NAME.
pg_ctl_of() {
  echo "${as_owner[*]} $pg_bin/pg_ctl -D $dir/$1 -l $dir/$1.log -m fast -w"
}

start_cluster data
export COLLECTOR_TEST_POSTGRESQL="postgresql://$user@127.0.0.1:$port"
password=$(python3 -c 'import secrets; print(secrets.token_hex(16))')
"${as_owner[@]}" "$pg_bin/psql" -q -h 127.0.0.1 -p "$port" -U "$user" -d postgres \
  -c "CREATE ROLE $password_role LOGIN CREATEDB PASSWORD '$password'" >/dev/null
export COLLECTOR_TEST_PASSWORD_ROLE="$password_role" COLLECTOR_TEST_PASSWORD="$password"
# For the tests that the collector goes on after its database server restarts, or was away.
pg_ctl=$(pg_ctl_of data)
export COLLECTOR_TEST_POSTGRESQL_RESTART="$pg_ctl restart"
export COLLECTOR_TEST_POSTGRESQL_STOP="$pg_ctl stop"
export COLLECTOR_TEST_POSTGRESQL_START="$pg_ctl -o '$options' start"
# For the tests of a server that stops answering: every process of the cluster stopped, then let go.
printf '%s\n' 'postmaster=$(head -n 1 "$1/data/postmaster.pid")' 'kill -"$2" "$postmaster" $(pgrep -P "$postmaster")' \
  >"$dir/signal-all.sh"
export COLLECTOR_TEST_POSTGRESQL_FREEZE="bash $dir/signal-all.sh $dir STOP"
export COLLECTOR_TEST_POSTGRESQL_THAW="bash $dir/signal-all.sh $dir CONT"

if [ "$standby" = yes ]; then
  # initdb's trust covers replication from the loopback address; -R writes the standby's settings.
  if ! "${as_owner[@]}" "$pg_bin/pg_basebackup" -h 127.0.0.1 -p "$port" -U "$user" -D "$dir/standby" -R -X stream \
      --no-sync >"$dir/basebackup.log" 2>&1; then
    cat "$dir/basebackup.log" >&2
    exit 1
  fi
  # Back within a fraction of a second when the primary was away, not the default 5 s.
  start_cluster standby "-c wal_retrieve_retry_interval=100ms"
  export COLLECTOR_TEST_STANDBY="postgresql://$user@127.0.0.1:$port"
  standby_ctl=$(pg_ctl_of standby)
  export COLLECTOR_TEST_STANDBY_STOP="$standby_ctl stop"
  export COLLECTOR_TEST_STANDBY_START="$standby_ctl -o '$options' start"
fi

status=0
"$@" || status=$?
exit "$status"
