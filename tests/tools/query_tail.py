#!/usr/bin/env python3
"""Reads a query tail (GBK) as the stand-in server does, with its own parser:
prints the WHERE clause it would run on the first line, then each parameter
on a line of its own; exits 1 with the parser's complaint when the tail does
not parse.

    query_tail.py DEVSERVER_DIR TABLE JOIN_TABLE_OR_- TAIL_FILE
"""
import sys


def main():
    devserver, table, join, path = sys.argv[1:5]
    sys.path.insert(0, devserver)
    from courier import sqltext
    from courier.db import DATE_COLUMNS, QUERY_COLUMNS
    tail_text = open(path, "rb").read().decode("gbk")
    join_with = None if join == "-" else (join, QUERY_COLUMNS[join], "irid")
    try:
        tail = sqltext.parse_tail(tail_text, table, QUERY_COLUMNS[table], join_with)
        where, params = sqltext.where_sql(tail.conditions, DATE_COLUMNS)
    except sqltext.SqlTextError as e:
        print("refused: %s" % e)
        return 1
    print(where)
    for p in params:
        print(p)
    return 0


if __name__ == "__main__":
    sys.exit(main())
