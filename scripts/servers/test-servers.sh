#!/usr/bin/env bash
# Both test servers for the test programs, shared by every test process of
# one build and stopped when no process has used them for a while.
#
#   test-servers.sh up DIR [IDLE_SECONDS]   start Dovecot POP3 and Postfix under DIR
#                       unless they already run there; Postfix delivers into the
#                       Maildir Dovecot serves, both use one test CA. Prints the
#                       KEY=VALUE lines of both (also in DIR/servers.env). Starts a
#                       watcher that stops both once DIR/lease has been free (no
#                       process holds a shared flock on it) for IDLE_SECONDS (30).
#   test-servers.sh down DIR                stop both now
#
# Callers serialise "up" with an exclusive flock on DIR.lock and, while still
# holding it, take a shared flock on DIR/lease for as long as they use the
# servers (the test fixture in tests/comm/ServerFixture.cpp does both). The
# watcher stops the servers only under DIR.lock and only when it can take
# DIR/lease exclusively, so it never stops servers in use.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/common.sh"

running() {
  "$HERE/pop3-dovecot.sh" status "$1/p" 2>/dev/null && [ -f "$1/s/smtp.env" ] &&
    [ -f "$1/s/postfix/queue/pid/master.pid" ] && kill -0 "$(tr -d ' \n' < "$1/s/postfix/queue/pid/master.pid")" 2>/dev/null
}

down() {
  "$HERE/smtp-postfix.sh" stop "$1/s" || true
  "$HERE/pop3-dovecot.sh" stop "$1/p" || true
  rm -f "$1/servers.env"
}

cmd=${1:-}; shift || true
case "$cmd" in
up)
  [ -n "${1:-}" ] || die "missing DIR"
  mkdir -p "$1"; D=$(cd "$1" && pwd); IDLE=${2:-30}
  if [ -f "$D/servers.env" ] && running "$D"; then cat "$D/servers.env"; exit 0; fi
  down "$D" >/dev/null 2>&1 || true
  open_for_nobody "$D"
  export SERVER_TLS_DIR=$D/tls
  "$HERE/pop3-dovecot.sh" start "$D/p" </dev/null >/dev/null
  POP3_MAILDIR=; . "$D/p/pop3.env"
  if ! SMTP_MAILDIR=$POP3_MAILDIR "$HERE/smtp-postfix.sh" start "$D/s" </dev/null >/dev/null; then
    "$HERE/pop3-dovecot.sh" stop "$D/p" || true
    exit 1
  fi
  cat "$D/p/pop3.env" "$D/s/smtp.env" > "$D/servers.env"
  touch "$D/lease"
  # The watcher: detached, its output to a log, never holding the test's pipes.
  setsid bash -c '
    D=$1; IDLE=$2; HERE=$3; free=0
    while [ -f "$D/servers.env" ]; do
      sleep 2
      if flock -n -x "$D/lease" true; then free=$((free + 2)); else free=0; fi
      if [ $free -ge "$IDLE" ]; then
        # -o: the lock stays with flock itself, never with the stopped daemons
        flock -o -x "$D.lock" flock -o -n -x "$D/lease" "$HERE/test-servers.sh" down "$D" && exit 0
        free=0
      fi
    done' watcher "$D" "$IDLE" "$HERE" </dev/null >>"$D/watcher.log" 2>&1 &
  cat "$D/servers.env"
  ;;
down)
  [ -n "${1:-}" ] || die "missing DIR"
  D=$(cd "$1" && pwd)
  down "$D"
  ;;
*)
  sed -n '2,19p' "$0" >&2; exit 2 ;;
esac
