#!/usr/bin/env bash
# A PostgreSQL server for the benchmarks, kept between runs: a cluster in DIR reached only
# through the Unix socket in DIR, with the server's default settings (fsync on).
#   bench-server.sh start DIR            creates it once, then starts it
#   bench-server.sh stop DIR             stops it (the data stays)
#   bench-server.sh folder DIR DB FOLDER writes a data folder whose Config.ini names database DB
# The superuser "lirvane" logs in without a password.
set -euo pipefail
action="${1:?start, stop or folder}"
dir="$(realpath -m "${2:?folder}")"

bindir=""
for d in "$(command -v pg_ctl 2>/dev/null | xargs -r dirname)" \
         $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  if [ -n "$d" ] && [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bindir="$d"; break; fi
done
[ -n "$bindir" ] || { echo "bench-server: initdb and pg_ctl are not installed (Debian: postgresql)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$action" in
start)
  if [ ! -f "$dir/cluster/PG_VERSION" ]; then
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then
      chown postgres "$dir"
      p="$dir"
      while [ "$p" != / ]; do p="$(dirname "$p")"; chmod o+x "$p" 2>/dev/null || true; done
    fi
    as_owner "$bindir/initdb" -D "$dir/cluster" -U lirvane -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    printf 'local all all trust\n' | as_owner tee "$dir/cluster/pg_hba.conf" >/dev/null
    {
      echo "listen_addresses = ''"
      echo "unix_socket_directories = '$dir'"
      echo "max_connections = 100"
    } | as_owner tee -a "$dir/cluster/postgresql.conf" >/dev/null
  fi
  if ! as_owner "$bindir/pg_ctl" -D "$dir/cluster" status >/dev/null 2>&1; then
    as_owner "$bindir/pg_ctl" -D "$dir/cluster" -l "$dir/server.log" -w -t 60 start >/dev/null
  fi
  chmod 755 "$dir"
  echo "bench-server: running, socket in $dir"
  ;;
stop)
  as_owner "$bindir/pg_ctl" -D "$dir/cluster" -w stop >/dev/null
  ;;
folder)
  db="${3:?database}"
  folder="${4:?data folder}"
  mkdir -p "$folder"
  printf '[SqlServer]\nEnabled=1\nDataSource=%s\nPort=\nDatabase=%s\nUserID=lirvane\nPassword=\n' "$dir" "$db" \
    >"$folder/Config.ini"
  ;;
*)
  echo "bench-server: start, stop or folder" >&2
  exit 2
  ;;
esac
