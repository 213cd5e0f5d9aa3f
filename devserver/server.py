#!/usr/bin/env python3
"""Stand-in courier server for the Orvik client.

    python3 devserver/server.py --host 127.0.0.1 --port 8080 --db demo.sqlite --seed

Settings come from the built-in defaults, then from --config FILE (an INI file with a
[server] section whose keys are the long option names with "_" for "-"), then from
the command line. --port 0 takes a free port; --today fixes the day the demonstration
data is made for (the same day gives the same data on any machine and any date); the line "listening on HOST:PORT" on
standard output (and --ready-file) tells which.
"""
import argparse
import configparser
import datetime
import logging
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from courier import seed as seeding  # noqa: E402
from courier.httpd import Server, Switch, Switches  # noqa: E402
from courier.service import Courier, Settings  # noqa: E402
from courier.templates import import_folder  # noqa: E402

DEFAULTS = dict(
    host="127.0.0.1", port=8080, db="orvik-devserver.sqlite", seed=False, site=seeding.SITE,
    login_word=Settings.login_word, clock_window=Settings.clock_window,
    record_page_size=Settings.record_page_size, pre_entry_page_size=Settings.pre_entry_page_size,
    fee_page_size=Settings.fee_page_size, templates=None, log=None, ready_file=None, test_switches=False,
    redirect=None, chunked=False, chunk=1000, compress=None, delay=0.0, cut=None, drop=False, status=None,
    switch_on=None, switch_count=None, seed_password=None, seed_settlements=0, seed_waiting=0, today=None,
)
INTS = {"port", "clock_window", "record_page_size", "pre_entry_page_size", "fee_page_size", "chunk", "cut",
        "status", "switch_count", "seed_settlements", "seed_waiting"}
FLOATS = {"delay"}
FLAGS = {"seed", "test_switches", "chunked", "drop"}


def parse_args(argv):
    p = argparse.ArgumentParser(description="Stand-in courier server (HTTP, SQLite).")
    p.add_argument("--config", help="INI file with a [server] section")
    g = p.add_argument_group("service")
    g.add_argument("--host", help="address to listen on (default 127.0.0.1)")
    g.add_argument("--port", type=int, help="port (default 8080; 0 takes a free one)")
    g.add_argument("--db", help="SQLite file (created when missing)")
    g.add_argument("--seed", action="store_true", default=None,
                   help="fill the demonstration data when the site is new; store the sample print templates")
    g.add_argument("--seed-password", action="append", metavar="ACCOUNT=PASSWORD",
                   help="password of a seeded account instead of its documented one")
    g.add_argument("--seed-settlements", type=int, metavar="M",
                   help="give the demo account M settlement records more than the seed's (once per database)")
    g.add_argument("--seed-waiting", type=int, metavar="N",
                   help="give the demo account N waiting pre-entries more than the seed's (once per database)")
    g.add_argument("--today", metavar="YYYY-MM-DD",
                   help="the day the seeded data is made for and dated back from (default: the real today)")
    g.add_argument("--site", help="site identifier of the seeded data (default halbo)")
    g.add_argument("--login-word", help="fixed word of the login digest (default KrdVob)")
    g.add_argument("--clock-window", type=int, help="seconds a client clock may be off at login (default 600)")
    g.add_argument("--record-page-size", type=int, help="shipment records per list page (default 500)")
    g.add_argument("--pre-entry-page-size", type=int, help="pre-entries per list page (default 1000)")
    g.add_argument("--fee-page-size", type=int, help="settlement records per list page (default 100)")
    g.add_argument("--templates", help="folder of print template pairs to import at start")
    g.add_argument("--log", help="request log file (default standard error)")
    g.add_argument("--ready-file", help="file that receives 'HOST PORT' once the server listens")
    t = p.add_argument_group("test switches (how replies are sent)")
    t.add_argument("--test-switches", action="store_true", default=None,
                   help="accept /devserver/switch?... to change the switches while running")
    t.add_argument("--redirect", metavar="ADDR|PORT", help="answer login, base data and templates with a redirect")
    t.add_argument("--chunked", action="store_true", default=None, help="chunked transfer for HTTP/1.1 replies")
    t.add_argument("--chunk", type=int, help="chunk size in bytes (default 1000)")
    t.add_argument("--compress", choices=("gzip", "deflate", "zlib"), help="compress HTTP/1.1 replies")
    t.add_argument("--delay", type=float, help="seconds to wait before each reply")
    t.add_argument("--cut", type=int, metavar="N", help="send only the first N body bytes, then close")
    t.add_argument("--drop", action="store_true", default=None, help="close connections without a reply")
    t.add_argument("--status", type=int, help="reply with this status code")
    t.add_argument("--switch-on", help="endpoints the switches act on: trans,login,sysdata,model,area,price,track")
    t.add_argument("--switch-count", type=int, help="requests the switches act on, then they end")
    return p.parse_args(argv)


def settings_from(argv):
    args = parse_args(argv)
    conf = dict(DEFAULTS)
    if args.config:
        cp = configparser.ConfigParser()
        if not cp.read(args.config, encoding="utf-8"):
            raise SystemExit("cannot read %s" % args.config)
        for key, value in (cp["server"].items() if cp.has_section("server") else []):
            key = key.replace("-", "_")
            if key not in DEFAULTS:
                raise SystemExit("unknown setting %s in %s" % (key, args.config))
            if key in INTS:
                value = int(value)
            elif key in FLOATS:
                value = float(value)
            elif key in FLAGS:
                value = cp["server"].getboolean(key)
            elif key == "seed_password":
                value = [v.strip() for v in value.split(",") if v.strip()]
            conf[key] = value
    for key in DEFAULTS:
        value = getattr(args, key, None)
        if value is not None:
            conf[key] = value
    if conf["today"] is not None and not isinstance(conf["today"], datetime.date):
        try:
            conf["today"] = datetime.date.fromisoformat(str(conf["today"]).strip())
        except ValueError:
            raise SystemExit("--today: not a day as YYYY-MM-DD: %s" % conf["today"])
    return conf


def build(conf):
    courier = Courier(conf["db"], Settings(
        login_word=conf["login_word"], clock_window=conf["clock_window"],
        record_page_size=conf["record_page_size"], pre_entry_page_size=conf["pre_entry_page_size"],
        fee_page_size=conf["fee_page_size"]))
    if conf["seed"]:
        passwords = dict(item.split("=", 1) for item in conf["seed_password"] or [])
        if seeding.seed(courier.db, conf["site"], passwords, today=conf["today"]):
            logging.getLogger("devserver").info("seeded site %s", conf["site"])
    if conf["seed_settlements"] > 0 or conf["seed_waiting"] > 0:
        added = seeding.seed_extras(courier.db, conf["site"], conf["seed_settlements"], conf["seed_waiting"],
                                    today=conf["today"])
        logging.getLogger("devserver").info("added %d settlement records, %d waiting pre-entries", *added)
    if conf["templates"]:
        import_folder(courier.db, conf["site"], conf["templates"])
    initial = None
    if any(conf[k] for k in ("redirect", "chunked", "compress", "delay", "drop", "status")) or conf["cut"] is not None:
        initial = Switch(redirect=conf["redirect"], chunked=conf["chunked"], chunk=conf["chunk"],
                         compress=conf["compress"], delay=conf["delay"], cut=conf["cut"], drop=conf["drop"],
                         status=conf["status"], on=conf["switch_on"].split(",") if conf["switch_on"] else None,
                         count=conf["switch_count"])
    return Server((conf["host"], conf["port"]), courier, Switches(conf["test_switches"], initial))


def main(argv=None):
    conf = settings_from(sys.argv[1:] if argv is None else argv)
    handler = logging.FileHandler(conf["log"], encoding="utf-8") if conf["log"] else logging.StreamHandler()
    handler.setFormatter(logging.Formatter("%(asctime)s %(message)s"))
    logger = logging.getLogger("devserver")
    logger.addHandler(handler)
    logger.setLevel(logging.INFO)
    server = build(conf)
    host, port = server.server_address[:2]
    if conf["ready_file"]:
        tmp = conf["ready_file"] + ".tmp"
        with open(tmp, "w") as f:
            f.write("%s %d\n" % (host, port))
        os.replace(tmp, conf["ready_file"])
    print("listening on %s:%d" % (host, port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
