#!/usr/bin/env bash
# The throwaway PostgreSQL server of the tests (the only one they start): a cluster in DIR,
# reached only through the Unix socket in DIR (no network port).
#   pg-server.sh start DIR   creates and starts it (an old one in DIR is stopped first)
#   pg-server.sh stop DIR    stops it and removes DIR
# The superuser "lirvane" logs in without a password; every other role with its own, so
# the tests that make a role with a password have it checked for real. Run as root, the
# server runs as the postgres system user.
set -euo pipefail
cd /
action="${1:?start or stop}"
dir="${2:?folder}"

bindir=""
for d in "$(command -v pg_ctl 2>/dev/null | xargs -r dirname)" \
         $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r) \
         /usr/local/pgsql/bin; do
  if [ -n "$d" ] && [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bindir="$d"; break; fi
done
if [ -z "$bindir" ]; then
  echo "pg-server: initdb and pg_ctl are not installed (Debian: postgresql); cannot start the test server" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop() {
  if [ -f "$dir/cluster/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/cluster" -m immediate -w stop >/dev/null 2>&1 || true
  fi
}

case "$action" in
start)
  stop
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || { echo "pg-server: no postgres system user" >&2; exit 1; }
    chown postgres "$dir"
    # Every folder above must be passable for the server's user.
    p="$dir"
    while [ "$p" != / ]; do p="$(dirname "$p")"; chmod o+x "$p" 2>/dev/null || true; done
  fi
  as_owner "$bindir/initdb" -D "$dir/cluster" -U lirvane -A trust -E UTF8 --locale=C.UTF-8 --no-sync \
    >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; echo "pg-server: initdb failed" >&2; exit 1; }
  printf 'local all lirvane trust\nlocal all all scram-sha-256\n' | as_owner tee "$dir/cluster/pg_hba.conf" >/dev/null
  {
    echo "listen_addresses = ''"
    echo "unix_socket_directories = '$dir'"
    echo "fsync = off"
    echo "max_connections = 200"
  } >> "$dir/cluster/postgresql.conf"
  if ! as_owner "$bindir/pg_ctl" -D "$dir/cluster" -l "$dir/server.log" -w -t 30 start >/dev/null; then
    cat "$dir/server.log" >&2 || true
    echo "pg-server: the test server did not start" >&2
    exit 1
  fi
  chmod 755 "$dir"
  echo "pg-server: running, socket in $dir"
  ;;
stop)
  stop
  rm -rf "$dir"
  ;;
*)
  echo "pg-server: start or stop" >&2
  exit 2
  ;;
esac
