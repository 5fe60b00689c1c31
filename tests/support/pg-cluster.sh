#!/usr/bin/env bash
# A throw-away PostgreSQL 15 cluster for the tests.
#
#   pg-cluster.sh start LINK [SETTING...]
#                              initdb into a new temporary folder, start the
#                              server there and point LINK (a symbolic link)
#                              at that folder; each SETTING (name = value)
#                              goes after the tests' own settings, so a
#                              benchmark can give the server a server's memory
#   pg-cluster.sh stop LINK    stop the server behind LINK, remove its folder
#                              and LINK
#
# The server listens only on a Unix socket in that folder (no TCP port), runs
# without fsync, and lets the test user "qdtest" in without a password; the
# role "qdpassword" (which a test creates) must give its password; it
# never touches a cluster of the machine (such as the one the Debian package
# sets up). initdb and pg_ctl refuse to run as root: run as root, the script
# runs them as an unprivileged system user of its own, which it creates once.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
system_user=qdarchives-pgtest
superuser=qdtest

usage() {
  echo "usage: $0 start LINK [SETTING...] | stop LINK" >&2
  exit 2
}
[ $# -ge 2 ] || usage
action="$1"
link="$2"
shift 2
settings=("$@")

# Nothing of the caller's libpq settings applies to this cluster.
while read -r name; do unset "$name"; done < <(compgen -e | grep '^PG' || true)

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  as_owner=(runuser -u "$system_user" --)
fi

stop() {
  local folder
  folder="$(readlink "$link" 2>/dev/null || true)"
  if [ -n "$folder" ] && [ -f "$folder/data/PG_VERSION" ]; then
    # Immediate: nothing of a throw-away cluster needs to reach the disk.
    if [ -f "$folder/data/postmaster.pid" ]; then
      "${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate -w -t 60 stop >/dev/null 2>&1 || true
    fi
  fi
  if [ -n "$folder" ] && [[ "$(basename "$folder")" == qdarchives-pg.* ]]; then
    rm -rf -- "$folder"
  fi
  rm -f -- "$link"
}

start() {
  if [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
    echo "PostgreSQL 15 is not installed (scripts/install-deps.sh installs postgresql-15)" >&2
    exit 1
  fi
  # What a run that was killed left behind.
  stop
  if [ "${#as_owner[@]}" -gt 0 ] && ! id -u "$system_user" >/dev/null 2>&1; then
    # Two runs may get here at once: only one user is made.
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
      --user-group "$system_user" 2>/dev/null || id -u "$system_user" >/dev/null
  fi
  local folder
  # Under /tmp, which every user can reach; the server's own user owns it.
  folder="$(mktemp -d /tmp/qdarchives-pg.XXXXXX)"
  if [ "${#as_owner[@]}" -gt 0 ]; then
    chown "$system_user:" "$folder"
  fi
  chmod 0700 "$folder"
  ln -sfn "$folder" "$link"
  # The locale the program's users have; the schema must not depend on it.
  local locale=zh_CN.UTF-8
  if ! grep -qix 'zh_CN\.utf8' <<<"$(locale -a 2>/dev/null)"; then
    locale=C.UTF-8
  fi
  if ! "${as_owner[@]}" "$bin/initdb" -D "$folder/data" -U "$superuser" --auth=trust -E UTF8 \
    --locale="$locale" --no-sync >"$folder/initdb.log" 2>&1; then
    cat "$folder/initdb.log" >&2
    stop
    exit 1
  fi
  # The first matching line decides: the one role that signs on with a
  # password goes before initdb's lines that trust everybody.
  local hba="$folder/data/pg_hba.conf"
  { echo "local all qdpassword scram-sha-256"; cat "$hba"; } >"$hba.new"
  cat "$hba.new" >"$hba"
  rm -f "$hba.new"
  cat >>"$folder/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$folder'
port = 5432
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 16MB
max_connections = 60
log_min_messages = warning
CONF
  local setting
  for setting in "${settings[@]}"; do
    echo "$setting" >>"$folder/data/postgresql.conf"
  done
  if ! "${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 start >/dev/null; then
    cat "$folder/server.log" >&2 || true
    stop
    exit 1
  fi
  echo "PostgreSQL test cluster in $folder (socket $folder/.s.PGSQL.5432)"
}

case "$action" in
  start) start ;;
  stop) [ "${#settings[@]}" -eq 0 ] || usage; stop ;;
  *) usage ;;
esac
