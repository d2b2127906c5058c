#!/usr/bin/env bash
# A private Postfix on 127.0.0.1 for the tests, with SASL answered by a private
# Dovecot auth process, delivering every accepted message into one Maildir.
#
#   smtp-postfix.sh start DIR [PORT [TLSAUTH_PORT [SMTPS_PORT [HELO_PORT]]]]
#                   configure under DIR and start; free ports are chosen when
#                   none are given. Prints KEY=VALUE lines (shell-quoted), also
#                   written to DIR/smtp.env
#   smtp-postfix.sh stop  DIR
#
# Listeners:
#   PORT          STARTTLS offered, AUTH (CRAM-MD5, LOGIN, PLAIN) also before TLS
#   TLSAUTH_PORT  AUTH offered only after STARTTLS
#   SMTPS_PORT    implicit TLS
#   HELO_PORT     EHLO / HELO with an invalid host name (an address, say) is
#                 answered 501
# Every listener refuses the recipient refused@localhost with 550. Mail to
# @localhost is accepted without AUTH; any other domain needs AUTH (relay).
#
# Environment: SMTP_USER / SMTP_PASS (default testuser / testpass, clear text
# for CRAM-MD5); SMTP_MAILDIR: the Maildir that receives every message
# (default DIR/mail/Maildir; give the POP3 server's POP3_MAILDIR to read sent
# mail back over POP3); SERVER_TLS_DIR: share the test CA with another server.
# Delivery is asynchronous: poll the Maildir's new/ directory.
#
# Needs root and the Debian packages postfix and dovecot-core (exit status 3
# when they are missing). No systemd: both daemons background themselves.
set -euo pipefail
. "$(dirname "$0")/common.sh"

cmd=${1:-}; shift || true
case "$cmd" in
start)
  require_root_and postfix dovecot openssl python3 runuser /usr/lib/postfix/sbin/smtpd
  D=$(server_dir "${1:-}")
  PORT=${2:-}; APORT=${3:-}; SPORT=${4:-}; HPORT=${5:-}
  # ports given are checked; ports chosen here are free already
  for p in $PORT $APORT $SPORT $HPORT; do port_free "$p" || die "port $p is in use"; done
  mapfile -t P < <(free_ports 4)
  PORT=${PORT:-${P[0]}}; APORT=${APORT:-${P[1]}}; SPORT=${SPORT:-${P[2]}}; HPORT=${HPORT:-${P[3]}}
  USER_=${SMTP_USER:-testuser}; PASS_=${SMTP_PASS:-testpass}
  MD=${SMTP_MAILDIR:-$D/mail/Maildir}; MD=${MD%/}
  open_for_nobody "$D"
  make_test_ca "$D"
  A=$D/dovecot; PF=$D/postfix
  mkdir -p "$D/etc" "$D/log" "$A/run" "$A/state" "$PF/conf" "$PF/queue" "$PF/data" \
           "$MD/new" "$MD/cur" "$MD/tmp"
  chown nobody:nogroup "$MD" "$MD/new" "$MD/cur" "$MD/tmp"
  chown postfix:postfix "$PF/data"
  printf '%s:{PLAIN}%s::::::\n' "$USER_" "$PASS_" > "$D/etc/passwd"
  chown root:dovecot "$D/etc/passwd"; chmod 640 "$D/etc/passwd"   # read by the auth process (user dovecot)

  # Dovecot only as the SASL authority of Postfix (no mail protocols).
  cat > "$A/dovecot.conf" <<CONF
# written by smtp-postfix.sh
protocols = none
listen = 127.0.0.1
base_dir = $A/run
state_dir = $A/state
log_path = $D/log/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login cram-md5
auth_failure_delay = 0
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $D/etc/passwd
}
userdb {
  driver = static
  args = uid=nobody gid=nogroup home=$D/mail
}
service auth {
  unix_listener auth-client {
    mode = 0666
  }
}
service anvil {
  chroot =
}
CONF
  # Daemons get no descriptor of the caller (see pop3-dovecot.sh).
  dovecot -c "$A/dovecot.conf" </dev/null >/dev/null 2>>"$D/log/start.log" ||
    { tail -20 "$D/log/start.log" "$D/log/dovecot.log" >&2; die "dovecot (auth) did not start"; }
  rm -f "$A/run/anvil-auth-penalty"   # no growing delay after failed logins

  printf 'refused@localhost 550 5.1.1 no such user\n' \
    > "$PF/conf/recipient_access"
  cat > "$PF/conf/main.cf" <<CONF
# written by smtp-postfix.sh
compatibility_level = 3.6
queue_directory = $PF/queue
data_directory = $PF/data
command_directory = /usr/sbin
daemon_directory = /usr/lib/postfix/sbin
meta_directory = /etc/postfix
shlib_directory = /usr/lib/postfix
mail_owner = postfix
setgid_group = postdrop
maillog_file_prefixes = $D/log
maillog_file = $D/log/postfix.log
myhostname = localhost
mydomain = localdomain
myorigin = localhost
inet_interfaces = loopback-only
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
mydestination =
alias_maps =
alias_database =
biff = no
smtputf8_enable = yes
message_size_limit = 52428800
smtpd_banner = \$myhostname ESMTP test peer
smtpd_error_sleep_time = 0
smtpd_soft_error_limit = 1000
smtpd_hard_error_limit = 1000
smtpd_sasl_auth_enable = yes
smtpd_sasl_type = dovecot
smtpd_sasl_path = $A/run/auth-client
smtpd_relay_restrictions = permit_sasl_authenticated, reject_unauth_destination
smtpd_recipient_restrictions = check_recipient_access texthash:$PF/conf/recipient_access
smtpd_tls_security_level = may
smtpd_tls_auth_only = no
smtpd_tls_cert_file = $TLS_DIR/server.pem
smtpd_tls_key_file = $TLS_DIR/server.key
smtpd_tls_mandatory_protocols = >=TLSv1.2
smtpd_tls_protocols = >=TLSv1.2
smtpd_tls_loglevel = 1
# headers stay as the client sent them
local_header_rewrite_clients =
always_add_missing_headers = no
# every recipient of any domain ends up in the one Maildir (trailing / = Maildir)
virtual_mailbox_domains = localhost, localhost.localdomain
virtual_mailbox_base = /
virtual_mailbox_maps = static:$MD/
virtual_uid_maps = static:65534
virtual_gid_maps = static:65534
virtual_mailbox_limit = 0
default_transport = virtual
relay_transport = virtual
CONF
  # chroot off everywhere (column 5 = n): the daemons need the absolute paths above
  cat > "$PF/conf/master.cf" <<CONF
127.0.0.1:$PORT  inet  n  -  n  -  -  smtpd
127.0.0.1:$APORT inet  n  -  n  -  -  smtpd
  -o smtpd_tls_auth_only=yes
127.0.0.1:$SPORT inet  n  -  n  -  -  smtpd
  -o smtpd_tls_wrappermode=yes
  -o smtpd_tls_security_level=encrypt
127.0.0.1:$HPORT inet  n  -  n  -  -  smtpd
  -o smtpd_delay_reject=no
  -o smtpd_helo_required=yes
  -o smtpd_helo_restrictions=reject_invalid_helo_hostname
pickup     unix  n  -  n  60    1  pickup
cleanup    unix  n  -  n  -     0  cleanup
qmgr       unix  n  -  n  300   1  qmgr
tlsmgr     unix  -  -  n  1000? 1  tlsmgr
rewrite    unix  -  -  n  -     -  trivial-rewrite
bounce     unix  -  -  n  -     0  bounce
defer      unix  -  -  n  -     0  bounce
trace      unix  -  -  n  -     0  bounce
verify     unix  -  -  n  -     1  verify
flush      unix  n  -  n  1000? 0  flush
proxymap   unix  -  -  n  -     -  proxymap
proxywrite unix  -  -  n  -     1  proxymap
smtp       unix  -  -  n  -     -  smtp
relay      unix  -  -  n  -     -  smtp
showq      unix  n  -  n  -     -  showq
error      unix  -  -  n  -     -  error
retry      unix  -  -  n  -     -  error
discard    unix  -  -  n  -     -  discard
local      unix  -  n  n  -     -  local
virtual    unix  -  n  n  -     -  virtual
lmtp       unix  -  -  n  -     -  lmtp
anvil      unix  -  -  n  -     1  anvil
scache     unix  -  -  n  -     1  scache
postlog    unix-dgram n - n -   1  postlogd
CONF
  # 'postfix' prints its errors only to a terminal; they also land in the log
  if ! postfix -c "$PF/conf" start </dev/null >/dev/null 2>&1; then
    tail -20 "$D/log/postfix.log" >&2 2>/dev/null || true
    stop_pidfile "$A/run/master.pid"
    die "postfix did not start (try: script -qc 'postfix -c $PF/conf start' /dev/null)"
  fi
  # One master serves every listener: its first greeting shows all are up.
  wait_greeting "$PORT" "220" || { tail -20 "$D/log/postfix.log" >&2; die "no greeting on port $PORT"; }
  printf '%s=%q\n' SMTP_HOST 127.0.0.1 SMTP_PORT "$PORT" SMTP_TLSAUTH_PORT "$APORT" \
    SMTPS_PORT "$SPORT" SMTP_HELO_PORT "$HPORT" SMTP_USER "$USER_" SMTP_PASS "$PASS_" \
    SMTP_MAILDIR "$MD" SMTP_CA "$TLS_DIR/ca.pem" SMTP_LOG "$D/log/postfix.log" | tee "$D/smtp.env"
  ;;
stop)
  D=$(server_dir "${1:-}")
  if [ -f "$D/postfix/queue/pid/master.pid" ]; then
    postfix -c "$D/postfix/conf" stop >/dev/null 2>&1 || true
    stop_pidfile "$D/postfix/queue/pid/master.pid"
  fi
  stop_pidfile "$D/dovecot/run/master.pid"
  ;;
*)
  sed -n '2,27p' "$0" >&2; exit 2 ;;
esac
