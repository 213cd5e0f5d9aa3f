"""Express kinds, destinations, served destinations and prices.

The base data text is what the client stores in its base data file; its sections
are found by their markers:
  byte 0 (unused), byte 1 the volumetric rule letter,
  "\\nEMB\\n" code TAB name lines "\\nEME\\n",
  "\\nGPB\\n" "region zone" TAB code TAB key TAB postal TAB Chinese TAB English lines "\\nGPE\\n",
  "\\nEPB\\n" pairs of lines: kind code / served names joined by TAB "\\nEPE\\n".
It holds no control characters but TAB and LF, so that the client's file mask (a
control character) never meets a data byte and the closing BEL is the only one.
"""
import math

_CONTROL = {chr(c): " " for c in range(32) if c not in (9, 10)}
_CONTROL_NO_TAB = dict(_CONTROL, **{"\t": " ", "\n": " "})


def _clean(text):
    return str(text).translate(_CONTROL_NO_TAB)


def base_data_text(con, site):
    row = con.execute("SELECT volumetric_letter FROM sites WHERE site=?", (site,)).fetchone()
    letter = (row["volumetric_letter"] if row else "") or "0"
    kinds = con.execute("SELECT code, name FROM express_kinds ORDER BY seq, code").fetchall()
    dests = con.execute("SELECT * FROM destinations ORDER BY id").fetchall()
    out = ["V", letter[:1], "\nEMB\n"]
    out.append("\n".join("%s\t%s" % (_clean(k["code"]), _clean(k["name"])) for k in kinds))
    out.append("\nEME\n\nGPB\n")
    out.append("\n".join("%d %d\t%s\t%s\t%s\t%s\t%s" % (
        d["region"], d["zone"], _clean(d["code"]), _clean(d["second_key"]), _clean(d["postal"]),
        _clean(d["name_cn"]), _clean(d["name_en"])) for d in dests))
    out.append("\nGPE\n\nEPB\n")
    pairs = []
    for k in kinds:
        names = [r["name_cn"] for r in con.execute(
            "SELECT d.name_cn FROM kind_serves s JOIN destinations d ON d.id=s.dest_id "
            "WHERE s.kind_code=? ORDER BY d.id", (k["code"],))]
        if names:
            pairs.append("%s\n%s" % (_clean(k["code"]), "\t".join(_clean(n) for n in names)))
    out.append("\n".join(pairs))
    out.append("\nEPE\n")
    return "".join(out)


def find_destination(con, text):
    """The destination a shipment's destination text names: exact Chinese name, code
    or English name; else the longest Chinese name the text begins with (a district
    typed after the city); else a Chinese name that ends with the text (a city typed
    without its province)."""
    text = (text or "").strip()
    if not text:
        return None
    for sql in ("SELECT * FROM destinations WHERE name_cn=?",
                "SELECT * FROM destinations WHERE code=?",
                "SELECT * FROM destinations WHERE name_en=? COLLATE NOCASE"):
        row = con.execute(sql, (text,)).fetchone()
        if row:
            return row
    row = con.execute("SELECT * FROM destinations WHERE ? LIKE name_cn || '%' "
                      "ORDER BY length(name_cn) DESC, id LIMIT 1", (text,)).fetchone()
    if row:
        return row
    pattern = "%" + text.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_")
    return con.execute("SELECT * FROM destinations WHERE name_cn LIKE ? ESCAPE '\\' "
                       "ORDER BY length(name_cn), id LIMIT 1", (pattern,)).fetchone()


def serves(con, kind_code, dest_id):
    return con.execute("SELECT 1 FROM kind_serves WHERE kind_code=? AND dest_id=?",
                       (kind_code, dest_id)).fetchone() is not None


class Price:
    def __init__(self, kind_code, amount, base, fuel, zone, min_days, max_days):
        self.kind_code, self.amount, self.base, self.fuel = kind_code, amount, base, fuel
        self.zone, self.min_days, self.max_days = zone, min_days, max_days


def price(con, kind_code, dest, item_type, grams):
    """Price of one shipment, or None when the kind does not serve the destination or
    has no rule for its zone. First weight at the first price (documents at the
    document price when one is set), each further step or part of it at the step
    price, plus the fuel surcharge in percent of that."""
    if dest is None or grams <= 0 or not serves(con, kind_code, dest["id"]):
        return None
    rule = con.execute("SELECT * FROM price_rules WHERE kind_code=? AND zone=?",
                       (kind_code, dest["zone"])).fetchone()
    if rule is None:
        return None
    first = rule["first_price"]
    if item_type == 0 and rule["document_price"] > 0:
        first = rule["document_price"]
    steps = max(0, math.ceil((grams - rule["first_g"]) / rule["step_g"]))
    base = round(first + steps * rule["step_price"], 2)
    fuel = round(base * rule["fuel_percent"] / 100.0, 2)
    return Price(kind_code, round(base + fuel, 2), base, fuel, dest["zone"],
                 rule["min_days"], rule["max_days"])


def quote(con, dest, item_type, grams):
    """Prices of every kind that serves the destination, in the kinds' order."""
    out = []
    for k in con.execute("SELECT code FROM express_kinds ORDER BY seq, code").fetchall():
        p = price(con, k["code"], dest, item_type, grams)
        if p is not None:
            out.append(p)
    return out
