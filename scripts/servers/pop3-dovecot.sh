#!/usr/bin/env bash
# A private Dovecot POP3 server on 127.0.0.1 for the tests.
#
#   pop3-dovecot.sh start DIR [PORT [POP3S_PORT]]   configure under DIR and start;
#                       free ports are chosen when none are given. Prints KEY=VALUE
#                       lines (shell-quoted), also written to DIR/pop3.env
#   pop3-dovecot.sh stop  DIR            stop the server started in DIR
#   pop3-dovecot.sh status DIR           exit 0 when it runs
#   pop3-dovecot.sh add   DIR FILE...    put message files into the test user's
#                                        Maildir (numbered in the order given)
#   pop3-dovecot.sh clear DIR            empty the Maildir (server keeps running)
#
# The account: POP3_USER / POP3_PASS (default testuser / testpass), kept in
# clear text in DIR so that APOP works. USER/PASS, APOP, STLS, and implicit TLS
# on POP3S_PORT, with a certificate for "localhost" from a test CA made here
# (DIR/tls/ca.pem, or SERVER_TLS_DIR to share one CA between servers).
# Plain-text logins are allowed without TLS (the client's choice is tested).
#
# Needs root and the Debian packages dovecot-core and dovecot-pop3d (exit
# status 3 when they are missing). No systemd: the master daemonizes itself.
set -euo pipefail
. "$(dirname "$0")/common.sh"

cmd=${1:-}; shift || true
case "$cmd" in
start)
  require_root_and dovecot doveconf openssl python3 runuser /usr/lib/dovecot/pop3
  D=$(server_dir "${1:-}"); PORT=${2:-}; SPORT=${3:-}
  if [ -f "$D/run/master.pid" ] && kill -0 "$(cat "$D/run/master.pid")" 2>/dev/null; then
    die "already running in $D"
  fi
  # ports given are checked; ports chosen here are free already
  for p in $PORT $SPORT; do port_free "$p" || die "port $p is in use"; done
  if [ -z "$PORT" ] || [ -z "$SPORT" ]; then
    mapfile -t P < <(free_ports 2); PORT=${PORT:-${P[0]}}; SPORT=${SPORT:-${P[1]}}
  fi
  USER_=${POP3_USER:-testuser}; PASS_=${POP3_PASS:-testpass}
  open_for_nobody "$D"
  make_test_ca "$D"
  MD=$D/home/$USER_/Maildir
  mkdir -p "$D/etc" "$D/run" "$D/state" "$D/log" "$MD/new" "$MD/cur" "$MD/tmp"
  # passwd-file: user:{scheme}password:uid:gid:gecos:home:shell:extra
  printf '%s:{PLAIN}%s::::::\n' "$USER_" "$PASS_" > "$D/etc/passwd"
  chown root:dovecot "$D/etc/passwd"; chmod 640 "$D/etc/passwd"   # read by the auth process (user dovecot)
  chown -R nobody:nogroup "$D/home"
  cat > "$D/etc/dovecot.conf" <<CONF
# written by pop3-dovecot.sh
protocols = pop3
listen = 127.0.0.1
hostname = localhost
base_dir = $D/run
state_dir = $D/state
log_path = $D/log/dovecot.log
ssl = yes
ssl_cert = <$TLS_DIR/server.pem
ssl_key = <$TLS_DIR/server.key
ssl_min_protocol = TLSv1.2
disable_plaintext_auth = no
auth_mechanisms = plain login cram-md5 apop
auth_failure_delay = 0
first_valid_uid = 1
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $D/etc/passwd
}
userdb {
  driver = static
  args = uid=nobody gid=nogroup home=$D/home/%u
}
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $PORT
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $SPORT
    ssl = yes
  }
}
service anvil {
  chroot =
}
CONF
  doveconf -c "$D/etc/dovecot.conf" -n >/dev/null || die "bad configuration (doveconf)"
  # Daemons get no descriptor of the caller: a caller reading our output to its end
  # would otherwise wait for the daemons to exit.
  dovecot -c "$D/etc/dovecot.conf" </dev/null >/dev/null 2>>"$D/log/start.log" ||
    { tail -20 "$D/log/start.log" "$D/log/dovecot.log" >&2; die "dovecot did not start"; }
  # Without this socket the auth process skips its growing delay after failed logins.
  rm -f "$D/run/anvil-auth-penalty"
  wait_greeting "$PORT" "+OK" || { tail -20 "$D/log/dovecot.log" >&2; die "no greeting on port $PORT"; }
  printf '%s=%q\n' POP3_HOST 127.0.0.1 POP3_PORT "$PORT" POP3S_PORT "$SPORT" \
    POP3_USER "$USER_" POP3_PASS "$PASS_" POP3_MAILDIR "$MD" POP3_CA "$TLS_DIR/ca.pem" \
    POP3_LOG "$D/log/dovecot.log" | tee "$D/pop3.env"
  ;;
stop)
  D=$(server_dir "${1:-}")
  stop_pidfile "$D/run/master.pid"
  ;;
status)
  D=$(server_dir "${1:-}")
  [ -f "$D/run/master.pid" ] && kill -0 "$(cat "$D/run/master.pid")" 2>/dev/null
  ;;
add)
  D=$(server_dir "${1:-}"); shift
  [ -f "$D/pop3.env" ] || die "start it first"
  . "$D/pop3.env"
  # Straight into new/ with names in the order given (Dovecot numbers new
  # mail in file-name order); bytes kept as they are.
  py "$POP3_MAILDIR" "$@" <<'PY'
import os, pwd, shutil, sys, time
md, files = sys.argv[1], sys.argv[2:]
nobody = pwd.getpwnam("nobody")
stamp = "%d.P%dT%d" % (time.time(), os.getpid(), time.monotonic_ns())
for n, f in enumerate(files):
    name = "%sQ%06d.localhost" % (stamp, n)
    tmp = os.path.join(md, "tmp", name)
    shutil.copyfile(f, tmp)
    os.chown(tmp, nobody.pw_uid, nobody.pw_gid)
    os.chmod(tmp, 0o600)
    os.rename(tmp, os.path.join(md, "new", name))
PY
  ;;
clear)
  D=$(server_dir "${1:-}")
  . "$D/pop3.env"
  rm -f "$POP3_MAILDIR"/new/* "$POP3_MAILDIR"/cur/* "$POP3_MAILDIR"/tmp/* "$POP3_MAILDIR"/dovecot*
  ;;
*)
  sed -n '2,22p' "$0" >&2; exit 2 ;;
esac
