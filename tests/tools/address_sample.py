#!/usr/bin/env python3
"""Writes a sample address book workbook (.xls, with python3-xlwt) for trying
the address page's import: the titles in another order than the exported
header, an unknown column, and rows the import takes or passes over (a name
twice, a phone twice, a code in use, a 300-character address, Chinese and
Korean text, a phone typed as a number, a remark of two lines).

usage: address_sample.py FILE.xls
"""
import sys

import xlwt

ROWS = [
    [u"地址", u"附注", u"电话", u"姓名", u"编码", u"城市", u"备注"],
    [u"上海市浦东新区", u"x", 13800138000, u"张三", u"", u"上海", u"第一行\n第二行"],
    [u"广州市天河区", u"", u"020-1", u"张三", u"", u"", u""],
    [u"深圳市南山区", u"", u"010-1", u"李四", u"", u"", u""],
    [u"杭州市西湖区", u"", u"0571-2", u"王五", u"TAKEN", u"", u""],
    [u"长" * 300, u"", u"0571-3", u"赵六", u"", u"", u""],
    [u"서울특별시 중구", u"", u"+82-2-1", u"김철수", u"kim", u"서울", u""],
    [u"成都市武侯区", u"", u"028-1", u"张三丰", u"", u"成都", u""],
]


def main():
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet(u"名录")
    for r, row in enumerate(ROWS):
        for c, value in enumerate(row):
            sheet.write(r, c, value)
    book.save(sys.argv[1])


if __name__ == "__main__":
    main()
