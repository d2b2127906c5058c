# Helpers shared by the test-server scripts of this folder (sourced, not run).
# Everything here works on 127.0.0.1 and on files under the server's DIR.

# The system's Python, started without site packages: a version manager's
# shim in PATH can take seconds per start.
PY=/usr/bin/python3; [ -x "$PY" ] || PY=python3
py() { "$PY" -I -S - "$@"; }

die() { echo "$(basename "$0"): $*" >&2; exit 1; }
# Exit status 3 means "cannot run here" (not root, a program missing): the
# test suite then skips the real-server tests with this message.
unavailable() { echo "$(basename "$0"): unavailable: $*" >&2; exit 3; }

require_root_and() {  # program...
  [ "$(id -u)" = 0 ] || unavailable "must run as root (the servers serve mail as user nobody)"
  local p
  for p in "$@"; do
    command -v "$p" >/dev/null 2>&1 || [ -x "$p" ] ||
      unavailable "$p is not installed (scripts/install-deps.sh installs it)"
  done
}

port_free() {  # port: exit 0 when nothing listens on 127.0.0.1:port
  py "$1" <<'PY'
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)
PY
}

free_ports() {  # count: prints that many distinct free ports, one a line
  py "$1" <<'PY'
import socket, sys
socks = []
for _ in range(int(sys.argv[1])):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); socks.append(s)
for s in socks:
    print(s.getsockname()[1])
PY
}

wait_greeting() {  # port, expected first three bytes; up to 10 s
  local i line
  for i in $(seq 1 100); do
    if line=$(timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1; head -c 3 <&3" 2>/dev/null) && [ "$line" = "$2" ]; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

stop_pidfile() {  # pid file: TERM the process and wait up to 30 s
  local pf=$1 pid
  [ -f "$pf" ] || return 0
  pid=$(tr -d ' \n' < "$pf")
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && die "pid $pid did not stop"
  fi
  rm -f "$pf"
}

server_dir() {  # DIR argument: created, made absolute, checked for socket-path length
  [ -n "${1:-}" ] || die "missing DIR"
  mkdir -p "$1"
  local d
  d=$(cd "$1" && pwd)
  [ ${#d} -le 70 ] || die "DIR path too long for unix sockets: $d"
  echo "$d"
}

# A test CA and a server certificate it signed, for the name "localhost" only
# (so that connecting by "127.0.0.1" shows a name mismatch). Made once per
# TLS directory: DIR/tls unless SERVER_TLS_DIR names a directory to share
# between servers. Sets TLS_DIR.
make_test_ca() {  # DIR
  TLS_DIR=${SERVER_TLS_DIR:-$1/tls}
  mkdir -p "$TLS_DIR"
  if [ ! -f "$TLS_DIR/server.pem" ]; then
    (
      cd "$TLS_DIR"
      openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 -subj "/CN=Velmor Test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout ca.key -out ca.pem 2>/dev/null
      openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost -keyout server.key -out server.csr 2>/dev/null
      printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
      openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
        -extfile server.ext -out server.pem 2>/dev/null
      rm -f server.csr server.ext
    ) || die "could not make the test CA in $TLS_DIR"
  fi
  chmod 600 "$TLS_DIR/server.key" "$TLS_DIR/ca.key"
  chmod 644 "$TLS_DIR/ca.pem" "$TLS_DIR/server.pem"
}

# Lets user nobody (the mail processes) reach DIR: mktemp -d makes it 0700.
open_for_nobody() {  # DIR
  chmod 755 "$1"
  runuser -u nobody -- test -x "$1" || die "user nobody cannot reach $1 (a parent directory is not searchable)"
}
