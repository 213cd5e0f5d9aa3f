"""The seed's day: the same --today gives the same rows, byte for byte, whatever day the
machine's clock shows (each run under faketime, a year apart), and the rows are dated
back from that day, not from the clock."""
import datetime
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

SERVER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "server.py")
FAKETIME = shutil.which("faketime")
SEED_DAY = "2025-06-16"


def dump(path):
    """Every row of every table in a fixed order, as text."""
    con = sqlite3.connect(path)
    try:
        tables = [r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")]
        out = []
        for t in tables:
            for row in con.execute('SELECT * FROM "%s" ORDER BY rowid' % t.replace('"', '""')):
                out.append("%s %r" % (t, row))
        return out
    finally:
        con.close()


class SeedDay(unittest.TestCase):
    def setUp(self):
        self.assertIsNotNone(FAKETIME, "faketime is not installed (scripts/setup installs it)")
        self.tmp = tempfile.mkdtemp(prefix="devserver-seedday-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def faked(self, clock, args):
        return subprocess.run([FAKETIME, "-f", "@" + clock] + args, capture_output=True, text=True, timeout=300)

    def seeded(self, clock, name, *extra):
        """Starts the server on a seeded database under a faked clock, then stops it."""
        # The faked clock reaches the program: its today is the faked day.
        shown = self.faked(clock, [sys.executable, "-c", "import datetime; print(datetime.date.today())"])
        self.assertEqual(shown.stdout.strip(), clock[:10], shown.stderr)
        db = os.path.join(self.tmp, name)
        p = subprocess.Popen([FAKETIME, "-f", "@" + clock, sys.executable, SERVER, "--port", "0", "--db", db,
                              "--seed", "--seed-settlements", "40", "--seed-waiting", "40"] + list(extra),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = p.stdout.readline()
            self.assertTrue(line.startswith("listening on 127.0.0.1:"), line)
        finally:
            p.terminate()
            p.wait(timeout=30)
            p.stdout.close()
        return dump(db)

    def test_same_day_same_rows_on_any_real_day(self):
        later = self.seeded("2027-12-18 10:00:00", "later.sqlite", "--today", SEED_DAY)
        earlier = self.seeded("2025-12-18 10:00:00", "earlier.sqlite", "--today", SEED_DAY)
        self.assertGreater(len(later), 1000)
        self.assertEqual(later, earlier)

    def test_rows_are_dated_from_the_seed_day(self):
        self.seeded("2027-12-18 10:00:00", "dated.sqlite", "--today", SEED_DAY)
        con = sqlite3.connect(os.path.join(self.tmp, "dated.sqlite"))
        try:
            newest = con.execute("SELECT max(substr(ddate, 1, 10)) FROM client_rec").fetchone()[0]
            fees = con.execute("SELECT max(substr(dpdate, 1, 10)) FROM client_fee").fetchone()[0]
        finally:
            con.close()
        self.assertLessEqual(newest, SEED_DAY)
        self.assertGreaterEqual(newest, (datetime.date.fromisoformat(SEED_DAY)
                                         - datetime.timedelta(days=7)).isoformat())
        self.assertLessEqual(fees, SEED_DAY)

    def test_without_a_day_the_clock_decides(self):
        a = self.seeded("2027-12-18 10:00:00", "a.sqlite")
        b = self.seeded("2025-12-18 10:00:00", "b.sqlite")
        self.assertNotEqual(a, b)

    def test_a_day_that_is_no_day_is_refused(self):
        r = subprocess.run([sys.executable, SERVER, "--port", "0", "--db", os.path.join(self.tmp, "x.sqlite"),
                            "--seed", "--today", "2025-13-45"], capture_output=True, text=True, timeout=60)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("--today", r.stderr)


if __name__ == "__main__":
    unittest.main()
