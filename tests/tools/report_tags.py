#!/usr/bin/env python3
"""Reads an HTML file with Python's own parser and prints what a browser would
find in it, one item a line, tab-separated (backslash, tab and line feed in
values written as \\\\, \\t and \\n):

    tag NAME             every start tag, in order
    attr NAME VALUE      each attribute of the tag before it
    href VALUE           the href of an <a>
    text DATA            text content (references resolved), stripped; the
                         style sheet's text is left out

    report_tags.py FILE ENCODING
"""
import sys
from html.parser import HTMLParser


def clean(value):
    return (value or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


class Lister(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.in_style = False
        self.lines = []

    def handle_starttag(self, tag, attrs):
        self.lines.append("tag\t" + tag)
        for name, value in attrs:
            self.lines.append("attr\t%s\t%s" % (clean(name), clean(value)))
        if tag == "a":
            for name, value in attrs:
                if name == "href":
                    self.lines.append("href\t" + clean(value))
        self.in_style = tag == "style"

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        self.in_style = False

    def handle_endtag(self, tag):
        if tag == "style":
            self.in_style = False

    def handle_data(self, data):
        if not self.in_style and data.strip():
            self.lines.append("text\t" + clean(data.strip()))


def main():
    path, encoding = sys.argv[1:3]
    lister = Lister()
    lister.feed(open(path, "rb").read().decode(encoding))
    lister.close()
    sys.stdout.write("".join(line + "\n" for line in lister.lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
