#!/usr/bin/env python3
"""Mail transfer throughput against real servers, each with a peer in the same run.

Fetch: N generated messages (default 2 000, about 11 MB) are put into the
Maildir that the local Dovecot serves; `velmorctl fetch` downloads and files
them into a fresh store and deletes them on the server. Then the same files
are put back and `mpop` downloads them into a Maildir (deleting them too).

Send: M messages (default 500) are queued with `velmorctl compose`, then
`velmorctl send` sends them through the local Postfix; the peer is Python's
smtplib sending the same messages in one session.

Both sides use STARTTLS with the test CA and log in with a password. The
servers come from scripts/servers/test-servers.sh. Times are whole processes
(the store's key derivation included); messages per second and the ratios
(Velmor's rate over the peer's, above 1 means Velmor is faster) are printed.

  bench/comm.py [--velmorctl PATH] [--fetch N] [--send M] [--keep DIR]

Use a release build: cmake -S . -B build/release -G Ninja
-DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target velmorctl.
"""
import argparse
import fcntl
import os
import shutil
import smtplib
import ssl
import subprocess
import sys
import tempfile
import time
from email import message_from_bytes

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(ROOT, "..", "shared", "tools", "gen_corpus.py")


def servers_up(directory):
    out = subprocess.run([os.path.join(ROOT, "scripts", "servers", "test-servers.sh"), "up", directory, "120"],
                         check=True, capture_output=True, text=True).stdout
    env = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    # Hold the lease so the idle watcher leaves the servers running.
    lease = open(os.path.join(directory, "lease"), "a")
    fcntl.flock(lease, fcntl.LOCK_SH)
    return env, lease


def fill_maildir(maildir, files):
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(maildir, sub), exist_ok=True)
        for name in os.listdir(os.path.join(maildir, sub)):
            os.remove(os.path.join(maildir, sub, name))
    for i, path in enumerate(files):
        shutil.copy(path, os.path.join(maildir, "new", "%d.bench%06d.localhost" % (int(time.time()), i)))


def count_maildir(maildir):
    return sum(len(os.listdir(os.path.join(maildir, s))) for s in ("new", "cur"))


def timed(args, env=None):
    start = time.monotonic()
    r = subprocess.run(args, env=env, capture_output=True, text=True)
    elapsed = time.monotonic() - start
    if r.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(args), r.stdout, r.stderr))
    return elapsed, r.stdout


def rate(n, seconds):
    return n / seconds if seconds > 0 else float("inf")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--velmorctl", default=os.path.join(ROOT, "build", "release", "tools", "velmorctl", "velmorctl"))
    ap.add_argument("--fetch", type=int, default=2000)
    ap.add_argument("--send", type=int, default=500)
    ap.add_argument("--keep", help="work directory to keep (default: a temporary one)")
    a = ap.parse_args()
    if not os.path.exists(GEN):
        sys.exit("the corpus generator %s is missing (../shared is not there)" % GEN)
    if not shutil.which("mpop"):
        sys.exit("mpop is missing (Debian package mpop)")
    work = a.keep or tempfile.mkdtemp(prefix="velmor-comm-bench-")
    os.makedirs(work, exist_ok=True)
    # The servers run as an unprivileged user that must reach their directory.
    os.chmod(work, 0o755)
    env, _lease = servers_up(os.path.join(work, "servers"))
    host, port, ca = "localhost", env["POP3_PORT"], env["POP3_CA"]
    user, password, maildir = env["POP3_USER"], env["POP3_PASS"], env["POP3_MAILDIR"]

    corpus = os.path.join(work, "corpus")
    if not os.path.isdir(corpus):
        subprocess.run([sys.executable, GEN, "maildir", corpus, str(max(a.fetch, a.send))], check=True,
                       capture_output=True)
    files = sorted(os.path.join(corpus, s, n) for s in ("new", "cur") if os.path.isdir(os.path.join(corpus, s))
                   for n in os.listdir(os.path.join(corpus, s)))
    fetch_files = files[:a.fetch]
    megabytes = sum(os.path.getsize(f) for f in fetch_files) / 1e6

    data = os.path.join(work, "store")
    shutil.rmtree(data, ignore_errors=True)
    ctl_env = dict(os.environ, VELMOR_ACCOUNT_PASSWORD=password)

    def ctl(*args):
        return [a.velmorctl, "--data", data, "--password", "bench"] + list(args)

    timed(ctl("init"), ctl_env)
    timed(ctl("account", "add", "Bench", "--address", user + "@localhost", "--pop3", "%s:%s" % (host, port),
              "--smtp", "%s:%s" % (host, env["SMTP_PORT"]), "--login", user, "--security", "starttls",
              "--ca-file", ca), ctl_env)

    # Fetch: Velmor, then mpop on the same files.
    fill_maildir(maildir, fetch_files)
    velmor_fetch, out = timed(ctl("fetch", "--account", "Bench"), ctl_env)
    if count_maildir(maildir) != 0:
        sys.exit("velmorctl fetch left %d messages on the server:\n%s" % (count_maildir(maildir), out))
    fill_maildir(maildir, fetch_files)
    mpop_dir = os.path.join(work, "mpop")
    shutil.rmtree(mpop_dir, ignore_errors=True)
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(mpop_dir, "Maildir", sub))
    rc = os.path.join(mpop_dir, "mpoprc")
    with open(rc, "w") as f:
        f.write("account bench\nhost %s\nport %s\ntls on\ntls_starttls on\ntls_trust_file %s\n"
                "auth user\nuser %s\npassword %s\ndelivery maildir %s\nkeep off\nuidls_file %s\n"
                % (host, port, ca, user, password, os.path.join(mpop_dir, "Maildir"),
                   os.path.join(mpop_dir, "uidls")))
    os.chmod(rc, 0o600)
    mpop_fetch, _ = timed(["mpop", "--quiet", "-C", rc, "bench"])
    if count_maildir(os.path.join(mpop_dir, "Maildir")) != len(fetch_files):
        sys.exit("mpop did not fetch every message")

    # Send: Velmor's queue through Postfix, then smtplib in one session.
    send_files = files[:a.send]
    bodies = os.path.join(work, "bodies")
    os.makedirs(bodies, exist_ok=True)
    for i, path in enumerate(send_files):
        msg = message_from_bytes(open(path, "rb").read())
        part = msg.get_payload(0) if msg.is_multipart() else msg
        body = part.get_payload(decode=True) or b"(empty)\n"
        body_file = os.path.join(bodies, "%d.txt" % i)
        with open(body_file, "wb") as f:
            f.write(body)
        timed(ctl("compose", "--account", "Bench", "--to", user + "@localhost",
                  "--subject", str(msg.get("Subject", "bench %d" % i)), "--body-file", body_file), ctl_env)
    velmor_send, out = timed(ctl("send", "--account", "Bench"), ctl_env)
    if "sent %d" % a.send not in out:
        sys.exit("velmorctl send did not send everything:\n" + out)
    start = time.monotonic()
    with smtplib.SMTP(host, int(env["SMTP_PORT"])) as s:
        s.starttls(context=ssl.create_default_context(cafile=ca))
        s.login(user, password)
        for path in send_files:
            s.sendmail(user + "@localhost", [user + "@localhost"], open(path, "rb").read())
    smtplib_send = time.monotonic() - start

    print("fetch %d messages (%.1f MB): velmorctl %.2f s (%.0f/s), mpop %.2f s (%.0f/s), ratio %.2f"
          % (len(fetch_files), megabytes, velmor_fetch, rate(len(fetch_files), velmor_fetch), mpop_fetch,
             rate(len(fetch_files), mpop_fetch), mpop_fetch / velmor_fetch))
    print("send %d messages: velmorctl %.2f s (%.0f/s), smtplib %.2f s (%.0f/s), ratio %.2f"
          % (a.send, velmor_send, rate(a.send, velmor_send), smtplib_send, rate(a.send, smtplib_send),
             smtplib_send / velmor_send))
    if not a.keep:
        subprocess.run([os.path.join(ROOT, "scripts", "servers", "test-servers.sh"), "down",
                        os.path.join(work, "servers")], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
