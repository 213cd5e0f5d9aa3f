#!/usr/bin/env python3
"""Independent reader of .xls workbooks for the office tests (python3-xlrd).

Prints one line per fact, tab-separated:
  sheet  <index> <name>
  cell   <row> <column> <kind> <json value>     (rows and columns from 1; kind text|number|bool|error)
  merged <row1> <column1> <row2> <column2>
  width  <column> <width in 1/256 characters>
"""
import json
import sys

import xlrd

KINDS = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_BOOLEAN: "bool",
         xlrd.XL_CELL_ERROR: "error", xlrd.XL_CELL_DATE: "number"}

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for index in range(book.nsheets):
    sheet = book.sheet_by_index(index)
    print(f"sheet\t{index}\t{sheet.name}")
    if index != 0:
        continue
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            value = cell.value
            if cell.ctype == xlrd.XL_CELL_BOOLEAN:
                value = bool(value)
            print(f"cell\t{r + 1}\t{c + 1}\t{KINDS.get(cell.ctype, '?')}\t{json.dumps(value, ensure_ascii=False)}")
    for r1, r2, c1, c2 in sheet.merged_cells:
        print(f"merged\t{r1 + 1}\t{c1 + 1}\t{r2}\t{c2}")
    for c, info in sorted(sheet.colinfo_map.items()):
        print(f"width\t{c + 1}\t{info.width}")
