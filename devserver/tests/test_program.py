"""The program as started from the command line: options, config file, seed, the
ready line, and the request log."""
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

from support import digest, get

SERVER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "server.py")


class Program(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="devserver-cli-")
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            p.terminate()
            p.wait(timeout=30)
            p.stdout.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, *args):
        log = os.path.join(self.tmp, "requests.log")
        p = subprocess.Popen([sys.executable, SERVER, "--port", "0", "--db", os.path.join(self.tmp, "db.sqlite"),
                              "--log", log] + list(args), stdout=subprocess.PIPE, text=True)
        self.procs.append(p)
        line = p.stdout.readline()
        self.assertTrue(line.startswith("listening on 127.0.0.1:"), line)
        return int(line.rsplit(":", 1)[1]), log

    def login(self, port, account, password, word="KrdVob"):
        t = int(time.time())
        return get(port, b"/cgi-bin/REriv.dll?ECLogin&w=halbo&ac=" + account.encode() + b"&md5="
                   + digest(t, word, password).encode() + b"&it=%d" % t)

    def test_seeded_server_from_the_command_line(self):
        ready = os.path.join(self.tmp, "ready")
        port, log = self.start("--seed", "--ready-file", ready)
        with open(ready) as f:
            self.assertEqual(f.read(), "127.0.0.1 %d\n" % port)
        reply = self.login(port, "demo", "demo123")
        self.assertEqual(reply.text.split(",")[:2], ["1", "1001"])
        self.assertEqual(self.login(port, "direct", "direct123").lead, 1)
        secret = digest(int(time.time()), "KrdVob", "demo123")
        for p in self.procs:
            p.terminate()
            p.wait(timeout=30)
        with open(log, encoding="utf-8") as f:
            lines = f.read().splitlines()
        requests = [line for line in lines if " login " in line]
        self.assertEqual(len(requests), 2)
        self.assertIn("ac=demo -> 1", requests[0])
        self.assertNotIn("md5", "\n".join(lines))
        self.assertNotIn(secret, "\n".join(lines))
        self.assertNotIn("demo123", "\n".join(lines))

    def test_config_file_and_options(self):
        conf = os.path.join(self.tmp, "server.ini")
        with open(conf, "w", encoding="utf-8") as f:
            f.write("[server]\nseed = yes\nlogin_word = Zz9xQ1\nseed_password = demo=geheim\ntest_switches = yes\n")
        port, _ = self.start("--config", conf)
        self.assertEqual(self.login(port, "demo", "demo123", "Zz9xQ1").lead, -4)
        self.assertEqual(self.login(port, "demo", "geheim", "Zz9xQ1").lead, 1)
        self.assertEqual(get(port, b"/devserver/switch?clear=1").status, 200)
        port2, _ = self.start("--config", conf, "--login-word", "KrdVob", "--db", os.path.join(self.tmp, "b.sqlite"),
                              "--redirect", "10.1.2.3|8080", "--switch-count", "1")
        self.assertEqual(get(port2, b"/cgi-bin/REriv.dll?ECGetSysData&w=halbo").text, "10.1.2.3|8080")
        self.assertEqual(self.login(port2, "demo", "geheim").lead, 1)

    def stop_all(self):
        for p in self.procs:
            p.terminate()
            p.wait(timeout=30)

    def test_seed_options_add_their_rows_once(self):
        db = os.path.join(self.tmp, "db.sqlite")

        def counts():
            con = sqlite3.connect(db)
            try:
                return (con.execute("SELECT COUNT(*) FROM client_fee WHERE icid=1001").fetchone()[0],
                        con.execute("SELECT COUNT(*) FROM rec_pre_input WHERE icid=1001 AND irid=0").fetchone()[0],
                        con.execute("SELECT COUNT(*) FROM client_fee WHERE icid=1002").fetchone()[0])
            finally:
                con.close()

        self.start("--seed")
        self.stop_all()
        fees, waiting, others = counts()
        conf = os.path.join(self.tmp, "server.ini")
        with open(conf, "w", encoding="utf-8") as f:
            f.write("[server]\nseed = yes\nseed_settlements = 12\nseed_waiting = 20\n")
        self.start("--config", conf)
        self.stop_all()
        self.assertEqual(counts(), (fees + 12, waiting + 20, others))
        self.start("--seed", "--seed-settlements", "12", "--seed-waiting", "20")
        self.stop_all()
        self.assertEqual(counts(), (fees + 12, waiting + 20, others))

        con = sqlite3.connect(db)
        con.row_factory = sqlite3.Row
        try:
            added = con.execute("SELECT * FROM client_fee WHERE icid=1001 ORDER BY ifid DESC LIMIT 12").fetchall()
            pre = con.execute("SELECT * FROM rec_pre_input WHERE icid=1001 AND irid=0 ORDER BY iid DESC"
                              " LIMIT 20").fetchall()
            kinds = {r[0] for r in con.execute("SELECT code FROM express_kinds")}
        finally:
            con.close()
        memos = [r["cmemo"] for r in added]
        self.assertEqual({r["ntype"] for r in added}, {0, 1})
        self.assertGreater(len({r["cmoney"] for r in added}), 2)
        self.assertTrue(any("\n" in m for m in memos) and any('"' in m for m in memos)
                        and any("'" in m for m in memos))
        self.assertTrue(any(len(m.encode("gbk")) > 300 for m in memos))
        self.assertTrue(any(r["czefkind"] not in kinds for r in pre))
        self.assertTrue(any(r["crcity"].startswith("\x07") for r in pre))
        self.assertTrue(any('"' in r["creceiver"] and "'" in r["creceiver"] for r in pre))


class Demo(unittest.TestCase):
    def test_start_points_the_client_at_the_server_and_stop_ends_it(self):
        home = tempfile.mkdtemp(prefix="devserver-demo-")
        self.addCleanup(shutil.rmtree, home, True)
        demo = os.path.join(os.path.dirname(SERVER), "demo.py")
        with open(os.path.join(home, "orvik.ini"), "w") as f:
            f.write("# kept\nbase_data_mask = 0x1D\nserver_port = 80\n")
        out = subprocess.run([sys.executable, demo, "start", "--home", home, "--seed-settlements", "3",
                              "--seed-waiting", "2"], capture_output=True, text=True, timeout=120, check=True).stdout
        self.addCleanup(subprocess.run, [sys.executable, demo, "stop", "--home", home], capture_output=True)
        self.assertIn("demo / demo123", out)
        with open(os.path.join(home, "orvik.ini")) as f:
            ini = dict(line.split(" = ") for line in f.read().splitlines()[1:])
        self.assertEqual(ini["base_data_mask"], "0x1D")
        self.assertEqual((ini["server_host"], ini["site_id"], ini["login_word"]), ("127.0.0.1", "halbo", "KrdVob"))
        port = int(ini["server_port"])
        self.assertTrue(get(port, b"/cgi-bin/REriv.dll?ECGetSysData&w=halbo").body.startswith(b"C"))
        con = sqlite3.connect(os.path.join(home, "devserver.sqlite"))
        self.addCleanup(con.close)
        self.assertEqual(con.execute("SELECT count FROM seed_batches ORDER BY name").fetchall(), [(3,), (2,)])
        subprocess.run([sys.executable, demo, "stop", "--home", home], check=True, capture_output=True, timeout=60)
        self.assertFalse(os.path.exists(os.path.join(home, "devserver.pid")))
        for _ in range(600):        # wait for the process to end on its signal, not for a time
            try:
                socket.create_connection(("127.0.0.1", port), timeout=5).close()
            except OSError:
                break
            time.sleep(0.05)
        else:
            self.fail("the demo server still listens")


if __name__ == "__main__":
    unittest.main()
