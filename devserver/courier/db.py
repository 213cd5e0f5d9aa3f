"""The server's SQLite database: schema, connections and the column lists that the
query-tail reader accepts.

Dates are stored as "YYYY-MM-DD HH:MM:SS.fff" text so that text order is time order.
"""
import os
import sqlite3
import threading
import urllib.parse

# Shipment columns shared by pre-entries (rec_pre_input) and shipment records
# (client_rec). The names follow the client's query conditions where those name a
# column (csender, creceiver, cphone) and the record fields otherwise.
SHIPMENT_COLUMNS = [
    ("icid", "INTEGER NOT NULL"), ("ddate", "TEXT"), ("dsysdate", "TEXT"),
    ("nitemtype", "INTEGER DEFAULT 0"), ("nlanguage", "INTEGER DEFAULT 0"), ("npayway", "INTEGER DEFAULT 0"),
    ("cfixed", "TEXT DEFAULT ''"), ("czefkind", "TEXT DEFAULT ''"), ("caddrfrom", "TEXT DEFAULT ''"),
    ("cdes", "TEXT DEFAULT ''"), ("cnum", "TEXT DEFAULT ''"), ("fweight", "REAL DEFAULT 0"),
    ("famount", "REAL DEFAULT 0"), ("csender", "TEXT DEFAULT ''"), ("creceiver", "TEXT DEFAULT ''"),
    ("cphone", "TEXT DEFAULT ''"), ("crunit", "TEXT DEFAULT ''"), ("crpost", "TEXT DEFAULT ''"),
    ("craddr", "TEXT DEFAULT ''"), ("crcountry", "TEXT DEFAULT ''"), ("crcity", "TEXT DEFAULT ''"),
    ("crprovince", "TEXT DEFAULT ''"), ("cmemo", "TEXT DEFAULT ''"), ("clwh", "TEXT DEFAULT ''"),
    ("fweightb", "REAL DEFAULT 0"), ("cgoods", "TEXT DEFAULT ''"), ("iquantity", "INTEGER DEFAULT 0"),
    ("igprice", "INTEGER DEFAULT 0"), ("cpack", "TEXT DEFAULT ''"), ("ctransnote", "TEXT DEFAULT ''"),
    ("idvalue", "INTEGER DEFAULT 0"), ("iivalue", "INTEGER DEFAULT 0"), ("cmoney", "TEXT DEFAULT ''"),
    ("csunit", "TEXT DEFAULT ''"), ("csaddr", "TEXT DEFAULT ''"), ("csphone", "TEXT DEFAULT ''"),
    ("cspost", "TEXT DEFAULT ''"), ("cscountry", "TEXT DEFAULT ''"), ("csprovince", "TEXT DEFAULT ''"),
    ("cscity", "TEXT DEFAULT ''"), ("cmark", "TEXT DEFAULT ''"), ("cpaydir", "TEXT DEFAULT ''"),
    ("corigin", "TEXT DEFAULT ''"), ("iitem", "INTEGER DEFAULT 1"), ("cextra", "TEXT DEFAULT ''"),
    ("fcollect", "REAL DEFAULT 0"), ("fsettle", "REAL DEFAULT 0"), ("cssms", "TEXT DEFAULT ''"),
    ("fgoodst", "REAL DEFAULT 0"), ("fgoodsc", "REAL DEFAULT 0"), ("cdepart", "TEXT DEFAULT ''"),
    ("csemail", "TEXT DEFAULT ''"), ("cremail", "TEXT DEFAULT ''"), ("crsms", "TEXT DEFAULT ''"),
    ("crno", "TEXT DEFAULT ''"), ("ccno", "TEXT DEFAULT ''"), ("creserve", "TEXT DEFAULT ''"),
    ("ireserve", "INTEGER DEFAULT 0"), ("cspare", "TEXT DEFAULT ''"), ("cby1", "TEXT DEFAULT ''"),
    ("cby2", "TEXT DEFAULT ''"), ("cby3", "TEXT DEFAULT ''"), ("cby4", "TEXT DEFAULT ''"),
    ("cby5", "TEXT DEFAULT ''"), ("cgoodsa", "TEXT DEFAULT ''"), ("cgcodea", "TEXT DEFAULT ''"),
    ("cgcodeb", "TEXT DEFAULT ''"), ("cgcodec", "TEXT DEFAULT ''"), ("fgcustom", "REAL DEFAULT 0"),
    ("fgcrate", "REAL DEFAULT 0"), ("cinput", "TEXT DEFAULT ''"),
]

PRE_INPUT_COLUMNS = [("iid", "INTEGER PRIMARY KEY AUTOINCREMENT"), ("irid", "INTEGER DEFAULT 0"),
                     ("cno", "TEXT DEFAULT ''"), ("ilocal", "INTEGER DEFAULT 0")] + SHIPMENT_COLUMNS

CLIENT_REC_COLUMNS = [("irid", "INTEGER PRIMARY KEY AUTOINCREMENT"), ("iid", "INTEGER DEFAULT 0"),
                      ("ifid", "INTEGER DEFAULT 0"), ("nstate", "INTEGER DEFAULT 0"),
                      ("cserviceno", "TEXT DEFAULT ''"), ("dsenddate", "TEXT"), ("dadate", "TEXT"),
                      ("csign", "TEXT DEFAULT ''"), ("ibatch", "INTEGER DEFAULT 0"), ("ifrom", "INTEGER DEFAULT 0"),
                      ("fsprice", "REAL DEFAULT 0"), ("abase", "REAL DEFAULT 0"), ("aaddon", "REAL DEFAULT 0"),
                      ("acustom", "REAL DEFAULT 0"), ("aget", "REAL DEFAULT 0"), ("acarry", "REAL DEFAULT 0"),
                      ("asafe", "REAL DEFAULT 0"), ("apack", "REAL DEFAULT 0"), ("aother", "REAL DEFAULT 0"),
                      ("acheck", "REAL DEFAULT 0"), ("aremote", "REAL DEFAULT 0"), ("aby", "REAL DEFAULT 0"),
                      ("dtrackdate", "TEXT"), ("ctrackplace", "TEXT DEFAULT ''"), ("ctrackinfo", "TEXT DEFAULT ''"),
                      ] + SHIPMENT_COLUMNS

GOODS_LINE_COLUMNS = [("wpos", "INTEGER DEFAULT 0"), ("cgoods", "TEXT DEFAULT ''"), ("cunit", "TEXT DEFAULT ''"),
                      ("iquantity", "INTEGER DEFAULT 0"), ("fprice", "REAL DEFAULT 0"), ("cgoodsa", "TEXT DEFAULT ''"),
                      ("cgcodea", "TEXT DEFAULT ''"), ("cgcodeb", "TEXT DEFAULT ''"), ("cgcodec", "TEXT DEFAULT ''"),
                      ("fgcustom", "REAL DEFAULT 0"), ("fgcrate", "REAL DEFAULT 0")]

PIECE_LINE_COLUMNS = [("ilong", "INTEGER DEFAULT 0"), ("iwidth", "INTEGER DEFAULT 0"), ("iheight", "INTEGER DEFAULT 0"),
                      ("iweight", "INTEGER DEFAULT 0"), ("npercent", "INTEGER DEFAULT 0"), ("cno", "TEXT DEFAULT ''"),
                      ("famount", "REAL DEFAULT 0"), ("fcost", "REAL DEFAULT 0"), ("ibag", "INTEGER DEFAULT 0"),
                      ("wpos", "INTEGER DEFAULT 0"), ("cgoods", "TEXT DEFAULT ''"), ("iquantity", "INTEGER DEFAULT 0"),
                      ("iprice", "INTEGER DEFAULT 0"), ("crno", "TEXT DEFAULT ''"), ("cnum", "TEXT DEFAULT ''"),
                      ("cgoodsa", "TEXT DEFAULT ''"), ("cgcodea", "TEXT DEFAULT ''"), ("cgcodeb", "TEXT DEFAULT ''"),
                      ("cgcodec", "TEXT DEFAULT ''"), ("fgcustom", "REAL DEFAULT 0"), ("fgcrate", "REAL DEFAULT 0")]

CLIENT_FEE_COLUMNS = [("ifid", "INTEGER PRIMARY KEY AUTOINCREMENT"), ("icid", "INTEGER NOT NULL"),
                      ("dpdate", "TEXT"), ("cinvoice", "TEXT DEFAULT ''"), ("ntype", "INTEGER DEFAULT 0"),
                      ("ffee", "REAL DEFAULT 0"), ("fbill", "REAL DEFAULT 0"), ("cmoney", "TEXT DEFAULT 'CNY'"),
                      ("fsource", "REAL DEFAULT 0"), ("cmname", "TEXT DEFAULT ''"), ("cinput", "TEXT DEFAULT ''"),
                      ("cmemo", "TEXT DEFAULT ''")]

PIC_COLUMNS = [("irid", "INTEGER PRIMARY KEY"), ("icid", "INTEGER NOT NULL"), ("ipicsize", "INTEGER DEFAULT 0"),
               ("bpic", "BLOB")]


def names(columns):
    return frozenset(c for c, _ in columns)


# Columns a query tail may name, per table (everything but the pictures' bytes).
QUERY_COLUMNS = {
    "client_rec": names(CLIENT_REC_COLUMNS),
    "client_rec_pic": frozenset({"irid", "icid", "ipicsize"}),
    "rec_pre_input": names(PRE_INPUT_COLUMNS),
    "client_fee": names(CLIENT_FEE_COLUMNS),
}
DATE_COLUMNS = frozenset({"ddate", "dsysdate", "dsenddate", "dadate", "dtrackdate", "dpdate"})


def _table(name, columns, extra=""):
    body = ",\n  ".join("%s %s" % c for c in columns)
    return "CREATE TABLE IF NOT EXISTS %s (\n  %s%s\n);\n" % (name, body, extra)


SCHEMA = "".join([
    """
CREATE TABLE IF NOT EXISTS accounts (
  icid INTEGER PRIMARY KEY,
  site TEXT NOT NULL,
  account TEXT NOT NULL,
  password TEXT NOT NULL,
  member_type INTEGER NOT NULL DEFAULT 0,
  express_allowed INTEGER NOT NULL DEFAULT 1,
  flag_pictures INTEGER NOT NULL DEFAULT 0,
  flag_numbering INTEGER NOT NULL DEFAULT 0,
  waybill_code TEXT NOT NULL DEFAULT '',
  credit REAL NOT NULL DEFAULT 0,
  station TEXT NOT NULL DEFAULT '',
  next_station TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  information TEXT NOT NULL DEFAULT '',
  location_en TEXT NOT NULL DEFAULT '',
  information_en TEXT NOT NULL DEFAULT '',
  UNIQUE(site, account)
);
CREATE TABLE IF NOT EXISTS work_periods (
  rand INTEGER PRIMARY KEY,
  icid INTEGER NOT NULL,
  created TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sites (
  site TEXT PRIMARY KEY,
  volumetric_letter TEXT NOT NULL DEFAULT 'D'
);
CREATE TABLE IF NOT EXISTS express_kinds (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  seq INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS destinations (
  id INTEGER PRIMARY KEY,
  region INTEGER NOT NULL,
  zone INTEGER NOT NULL,
  code TEXT NOT NULL,
  second_key TEXT NOT NULL DEFAULT '',
  postal TEXT NOT NULL DEFAULT '',
  name_cn TEXT NOT NULL UNIQUE,
  name_en TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS kind_serves (
  kind_code TEXT NOT NULL,
  dest_id INTEGER NOT NULL,
  PRIMARY KEY(kind_code, dest_id)
);
CREATE TABLE IF NOT EXISTS price_rules (
  kind_code TEXT NOT NULL,
  zone INTEGER NOT NULL,
  first_g INTEGER NOT NULL,
  first_price REAL NOT NULL,
  step_g INTEGER NOT NULL,
  step_price REAL NOT NULL,
  document_price REAL NOT NULL DEFAULT 0,
  fuel_percent REAL NOT NULL DEFAULT 0,
  min_days INTEGER NOT NULL DEFAULT 0,
  max_days INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(kind_code, zone)
);
CREATE TABLE IF NOT EXISTS waybill_counter (
  icid INTEGER PRIMARY KEY,
  next INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS check_scan (
  isid INTEGER PRIMARY KEY AUTOINCREMENT,
  icid INTEGER NOT NULL,
  irid INTEGER NOT NULL,
  cnum TEXT NOT NULL,
  clanguage TEXT NOT NULL,
  cstation TEXT NOT NULL DEFAULT '',
  cnext TEXT NOT NULL DEFAULT '',
  nkind INTEGER NOT NULL,
  dbiz TEXT,
  ctyped TEXT NOT NULL DEFAULT '',
  cplace TEXT NOT NULL DEFAULT '',
  cinfo TEXT NOT NULL DEFAULT '',
  cplace_en TEXT NOT NULL DEFAULT '',
  cinfo_en TEXT NOT NULL DEFAULT '',
  cfixed TEXT NOT NULL DEFAULT '',
  csigner TEXT NOT NULL DEFAULT '',
  nflight INTEGER NOT NULL DEFAULT 0,
  nstate INTEGER NOT NULL DEFAULT 0,
  dsysdate TEXT
);
CREATE TABLE IF NOT EXISTS print_model (
  id INTEGER PRIMARY KEY,
  site TEXT NOT NULL,
  kind INTEGER NOT NULL,
  name TEXT NOT NULL,
  txt BLOB NOT NULL,
  xls BLOB NOT NULL,
  UNIQUE(site, name)
);
CREATE TABLE IF NOT EXISTS seed_batches (
  site TEXT NOT NULL,
  name TEXT NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY(site, name)
);
CREATE TABLE IF NOT EXISTS remote_area (
  id INTEGER PRIMARY KEY,
  country TEXT NOT NULL,
  postal TEXT NOT NULL,
  country_name TEXT NOT NULL,
  city TEXT NOT NULL,
  area TEXT NOT NULL
);
""",
    _table("rec_pre_input", PRE_INPUT_COLUMNS),
    _table("rec_pre_input_goods", [("id", "INTEGER PRIMARY KEY AUTOINCREMENT"), ("iid", "INTEGER NOT NULL")]
           + GOODS_LINE_COLUMNS),
    _table("rec_pre_input_item", [("id", "INTEGER PRIMARY KEY AUTOINCREMENT"), ("iid", "INTEGER NOT NULL")]
           + PIECE_LINE_COLUMNS),
    _table("client_rec", CLIENT_REC_COLUMNS),
    _table("client_rec_goods", [("id", "INTEGER PRIMARY KEY AUTOINCREMENT"), ("irid", "INTEGER NOT NULL")]
           + GOODS_LINE_COLUMNS),
    _table("client_rec_weight_detail", [("id", "INTEGER PRIMARY KEY AUTOINCREMENT"), ("irid", "INTEGER NOT NULL")]
           + PIECE_LINE_COLUMNS),
    _table("client_rec_pic", PIC_COLUMNS),
    _table("client_fee", CLIENT_FEE_COLUMNS),
    """
CREATE INDEX IF NOT EXISTS ix_pre_icid ON rec_pre_input(icid, irid);
CREATE INDEX IF NOT EXISTS ix_pre_cnum ON rec_pre_input(cnum);
CREATE INDEX IF NOT EXISTS ix_rec_icid ON client_rec(icid, ddate);
CREATE INDEX IF NOT EXISTS ix_rec_cnum ON client_rec(cnum);
CREATE INDEX IF NOT EXISTS ix_fee_icid ON client_fee(icid, dpdate);
CREATE INDEX IF NOT EXISTS ix_pre_goods ON rec_pre_input_goods(iid);
CREATE INDEX IF NOT EXISTS ix_pre_item ON rec_pre_input_item(iid);
CREATE INDEX IF NOT EXISTS ix_rec_goods ON client_rec_goods(irid);
CREATE INDEX IF NOT EXISTS ix_rec_weight ON client_rec_weight_detail(irid);
CREATE INDEX IF NOT EXISTS ix_scan ON check_scan(irid);
"""])


# Statements on a read-only connection may only read; this is checked by SQLite for
# every statement prepared there, in addition to the connection's read-only mode.
_READ_ACTIONS = {sqlite3.SQLITE_SELECT, sqlite3.SQLITE_READ, sqlite3.SQLITE_FUNCTION}
_READ_FUNCTIONS = {"count", "length", "coalesce", "substr", "like", "ifnull", "printf", "max", "min", "sum"}


def _read_only_authorizer(action, arg1, arg2, dbname, source):
    if action not in _READ_ACTIONS:
        return sqlite3.SQLITE_DENY
    if action == sqlite3.SQLITE_FUNCTION and (arg2 or "").lower() not in _READ_FUNCTIONS:
        return sqlite3.SQLITE_DENY
    return sqlite3.SQLITE_OK


class Database:
    """One file; a fresh connection per use (requests run on many threads), writes
    serialised by one lock so that SQLite never answers "database is locked"."""

    def __init__(self, path):
        self.path = path
        self.uri_path = urllib.parse.quote(os.path.abspath(path))
        self.write_lock = threading.Lock()
        # This connection stays open for the server's life: it keeps the write-ahead
        # log's files in place, which read-only connections cannot create.
        self._keeper = self._connect("file:%s" % self.uri_path)
        self._keeper.execute("PRAGMA journal_mode=WAL")
        self._keeper.executescript(SCHEMA)

    def _connect(self, uri):
        con = sqlite3.connect(uri, uri=True, timeout=30, isolation_level=None, check_same_thread=False)
        con.row_factory = sqlite3.Row
        return con

    def writer(self):
        return _Writer(self)

    def reader(self):
        """A read-only connection for statements built from client text."""
        con = self._connect("file:%s?mode=ro" % self.uri_path)
        con.execute("PRAGMA query_only=ON")
        con.set_authorizer(_read_only_authorizer)
        return _Closing(con)


class _Closing:
    def __init__(self, con):
        self.con = con

    def __enter__(self):
        return self.con

    def __exit__(self, *exc):
        self.con.close()
        return False


class _Writer:
    def __init__(self, database):
        self.database = database

    def __enter__(self):
        self.database.write_lock.acquire()
        try:
            self.con = self.database._connect("file:%s" % self.database.uri_path)
            self.con.execute("BEGIN IMMEDIATE")
        except BaseException:
            self.database.write_lock.release()
            raise
        return self.con

    def __exit__(self, exc_type, exc, tb):
        try:
            self.con.execute("ROLLBACK" if exc_type else "COMMIT")
            self.con.close()
        finally:
            self.database.write_lock.release()
        return False
