#!/usr/bin/env python3
"""Start or stop the demonstration server for a client program folder.

    python3 devserver/demo.py start --home PROGRAM_FOLDER [--db FILE] [--port N] [--print-preview]
                                    [--seed-settlements M] [--seed-waiting N] [--today YYYY-MM-DD]
    python3 devserver/demo.py stop --home PROGRAM_FOLDER

start runs server.py with the demonstration data on a free loopback port (or --port)
in the background, waits until it listens, records its process id in
PROGRAM_FOLDER/devserver.pid, sends its log to PROGRAM_FOLDER/devserver.log, and
points the client at it by setting the link keys of PROGRAM_FOLDER/orvik.ini (its
other lines are kept); with --print-preview it also sets print_preview = 1, so that print
runs go to one PDF opened in the viewer instead of a printer. --seed-settlements and
--seed-waiting are passed on to the server (more settlement records and waiting
pre-entries for the demo account, added once per database), and so is --today (the day
the data is made for; the real today without it). stop ends that process.
"""
import argparse
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from courier.seed import ACCOUNTS, SITE  # noqa: E402
from courier.service import Settings  # noqa: E402


def start(home, db, port, wait=30.0, print_preview=False, settlements=0, waiting=0, today=None):
    os.makedirs(home, exist_ok=True)
    pid_file = os.path.join(home, "devserver.pid")
    stop(home, quiet=True)
    ready = os.path.join(home, "devserver.ready")
    if os.path.exists(ready):
        os.remove(ready)
    db = db or os.path.join(home, "devserver.sqlite")
    log = open(os.path.join(home, "devserver.log"), "a")
    proc = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py"), "--host", "127.0.0.1",
                             "--port", str(port), "--db", db, "--seed", "--ready-file", ready,
                             "--seed-settlements", str(settlements), "--seed-waiting", str(waiting)]
                            + (["--today", today] if today else []),
                            stdout=log, stderr=log, stdin=subprocess.DEVNULL, start_new_session=True)
    deadline = time.monotonic() + wait
    while not os.path.exists(ready):
        if proc.poll() is not None or time.monotonic() > deadline:
            proc.kill()
            raise SystemExit("devserver did not start; see %s" % log.name)
        time.sleep(0.05)
    with open(ready) as f:
        host, port = f.read().split()
    with open(pid_file, "w") as f:
        f.write("%d\n" % proc.pid)
    write_ini(os.path.join(home, "orvik.ini"), host, int(port), print_preview)
    print("devserver: http://%s:%s/ (pid %d, data %s)" % (host, port, proc.pid, db))
    for a in ACCOUNTS:
        print("  log in as %s / %s (member type %d)" % (a["account"], a["password"], a["member_type"]))
    return host, int(port)


def write_ini(path, host, port, print_preview=False):
    """Set the link keys (and print_preview when asked) in orvik.ini ("key = value" lines), keeping
    every other line."""
    values = {
        "server_host": host,
        "server_port": str(port),
        "site_id": SITE,
        "login_word": Settings.login_word,
        "remote_area_host": host,
        # The remote-area search goes to port 80 unless the client reads this key.
        "remote_area_port": str(port),
    }
    if print_preview:
        values["print_preview"] = "1"
    lines = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    out = []
    for line in lines:
        key = line.split("=", 1)[0].strip() if "=" in line and not line.lstrip().startswith(("#", ";")) else None
        if key in values:
            out.append("%s = %s" % (key, values.pop(key)))
        else:
            out.append(line)
    out += ["%s = %s" % kv for kv in values.items()]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def stop(home, quiet=False):
    pid_file = os.path.join(home, "devserver.pid")
    try:
        with open(pid_file) as f:
            pid = int(f.read().strip())
    except (OSError, ValueError):
        if not quiet:
            print("devserver: not running")
        return
    try:
        os.kill(pid, signal.SIGTERM)
        if not quiet:
            print("devserver: stopped pid %d" % pid)
    except ProcessLookupError:
        pass
    os.remove(pid_file)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("action", choices=("start", "stop"))
    p.add_argument("--home", required=True, help="the client's program folder")
    p.add_argument("--db", help="database file (default PROGRAM_FOLDER/devserver.sqlite)")
    p.add_argument("--port", type=int, default=0, help="port (default: a free one)")
    p.add_argument("--print-preview", action="store_true",
                   help="set print_preview = 1: print runs to one PDF in the viewer")
    p.add_argument("--seed-settlements", type=int, default=0, metavar="M",
                   help="settlement records the demo account gets besides the seed's (once per database)")
    p.add_argument("--seed-waiting", type=int, default=0, metavar="N",
                   help="waiting pre-entries the demo account gets besides the seed's (once per database)")
    p.add_argument("--today", metavar="YYYY-MM-DD",
                   help="the day the demonstration data is made for (default: the real today)")
    args = p.parse_args()
    if args.action == "start":
        start(args.home, args.db, args.port, print_preview=args.print_preview, settlements=args.seed_settlements,
              waiting=args.seed_waiting, today=args.today)
    else:
        stop(args.home)


if __name__ == "__main__":
    main()
