#!/usr/bin/env python3
"""Counts what keeps the measurement document a model, from the sources:

  operations   non-const public member functions of CTarvexDoc (UI/document/TarvexDoc.h)
  outside      definitions of CTarvexDoc's members in product sources outside UI/document
  updaters     calls of UpdateAllViews in product sources (its dispatcher's one call)
  openers      opens or closes of a view from UI/document or UI/import (its readers: the wx
               panes of UI/import/ui, which the user clicks, are the user interface's side)
  viewdata     public data members of NoiseViewData (UI/curveview/NoiseViewData.h; its named
               constants are not data)
  doors        mutable doors of CurveViewState (UI/curveview/CurveViewState.h): non-const public
               member functions returning a non-const reference or pointer, a span of non-const
               elements, a non-const iterator or a range

    doc-model-counts.py [--root DIR] [--max-operations N]

Prints the counts, and the names behind each; ends with 1 when a count is over its limit
(operations: N, 40 unless given; outside, openers, viewdata and doors: 0; updaters: 1).
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_scan import product_sources, strip_comments  # noqa: E402

# What opens or closes a view: the frame's and application's openers, a view's own close.
OPENERS = re.compile(r"\b(DestroyFrame|ShowEventsView|ShowOctView|ShowLeqView|ShowDb31470View|"
                     r"ShowEventDetailView|OpenDb31470View|OpenInNewDocument|SendOpenMessage|"
                     r"CreateViewFrame|CreateNewFrame|OpenForRequest|WM_OPEN_[A-Z_]+)\b")






def class_body(text, name):
    start = re.search(r"\bclass\s+" + name + r"\b[^;{]*\{", text)
    depth, i = 1, start.end()
    while depth:
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        i += 1
    return text[start.end():i - 1]


def public_statements(body):
    """The public declarations of a class body, one statement each (inline bodies, nested
    types' members and initialisers left out), whitespace squeezed."""
    out, access, depth, statement = [], "private", 0, ""
    for ch in body:
        if depth == 0 and ch in ";{":
            s = " ".join(statement.split())
            m = re.match(r"^(public|private|protected)\s*:\s*(.*)$", s)
            while m:
                access, s = m.group(1), m.group(2)
                m = re.match(r"^(public|private|protected)\s*:\s*(.*)$", s)
            if access == "public" and s:
                out.append(s)
            statement = ""
            if ch == "{":
                depth = 1
            continue
        if depth:
            depth += {"{": 1, "}": -1}.get(ch, 0)
            if depth == 0:
                # The end of an inline body, or of a nested type (its members are not the class's).
                statement = ""
            continue
        statement += ch
    return out


FUNCTION = re.compile(r"(~?\b[A-Za-z_]\w*|operator\s*\S+)\s*\(([^()]|\([^()]*\))*\)\s*(const)?")
NOT_MEMBERS = ("using", "typedef", "enum", "struct", "class", "friend", "static_assert", "template")


def public_functions(body, cls):
    """(name, return type, const) of the public member functions of a class body, its
    constructors, destructor, operators and deleted or defaulted members left out."""
    found = []
    for s in public_statements(body):
        f = FUNCTION.search(s)
        kind = s.split()[0]
        if not f or kind in NOT_MEMBERS or re.search(r"=\s*(delete|default)\s*$", s):
            continue
        name = f.group(1)
        if name in (cls, "~" + cls) or name.startswith("operator"):
            continue
        found.append((name, s[:f.start()].strip(), bool(f.group(3))))
    return found


def public_operations(header):
    """The public member functions of CTarvexDoc that are not const, by name."""
    body = class_body(strip_comments(header), "CTarvexDoc")
    return [name for name, _, const in public_functions(body, "CTarvexDoc") if not const]


def public_data_members(header, cls):
    """The public data members of a class, by name (its named constants are not data)."""
    members = []
    for s in public_statements(class_body(strip_comments(header), cls)):
        if re.search(r"\boperator\b", s) or "(" in s.split("=")[0] or s.split()[0] in NOT_MEMBERS:
            continue
        if re.match(r"^(static\s+)?(inline\s+)?(constexpr|static\s+const)\b", s) or \
                re.match(r"^static\s+(inline\s+)?const\b", s):
            continue
        m = re.search(r"([A-Za-z_]\w*)\s*(\[[^\]]*\])?\s*(=.*)?$", s)
        if m:
            members.append(m.group(1))
    return members


def mutable_doors(header, cls):
    """The public member functions of a class that are not const and hand out a way into its
    data: a non-const reference or pointer, a span of non-const elements, a non-const iterator
    or a range (a deduced return type counts: it hides what it gives)."""
    doors = []
    for name, ret, const in public_functions(class_body(strip_comments(header), cls), cls):
        ret = re.sub(r"^((static|virtual|inline|constexpr|explicit|\[\[\w+\]\])\s+)*", "", ret)
        if const or re.match(r"^static\b", ret) or not ret:
            continue
        constant = re.match(r"^const\b", ret) is not None
        door = (re.search(r"[&*]\s*$", ret) and not constant) or \
            (re.search(r"\bspan\s*<", ret) and not re.search(r"\bspan\s*<\s*const\b", ret)) or \
            re.search(r"\b(iterator|reverse_iterator)\b", ret) or \
            re.search(r"\b(ranges|views)::", ret) or re.match(r"^(auto|decltype)\b", ret)
        if door:
            doors.append("%s %s()" % (ret, name))
    return doors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--max-operations", type=int, default=40)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    with open(os.path.join(root, "UI/document/TarvexDoc.h"), encoding="utf-8") as f:
        ops = public_operations(f.read())
    with open(os.path.join(root, "UI/curveview/NoiseViewData.h"), encoding="utf-8") as f:
        viewdata = public_data_members(f.read(), "NoiseViewData")
    with open(os.path.join(root, "UI/curveview/CurveViewState.h"), encoding="utf-8") as f:
        doors = mutable_doors(f.read(), "CurveViewState")
    outside, updaters, openers = [], [], []
    for path in product_sources(root):
        rel = os.path.relpath(path, root)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        for line_no, line in enumerate(text.split("\n"), 1):
            where = "%s:%d" % (rel, line_no)
            if rel.endswith(".cpp") and not rel.startswith("UI/document/") and \
                    re.search(r"(^|[\s*&>])CTarvexDoc::~?[A-Za-z_]\w*\s*\(", line) and re.match(r"^\S", line):
                outside.append(where)
            for m in re.finditer(r"\bUpdateAllViews\s*\(", line):
                # Its declaration and definition are not calls.
                if not re.search(r"\bvoid\s+(CTarvexDoc::)?UpdateAllViews\s*\(", line):
                    updaters.append(where)
            # The readers and the document; the wx panes of UI/import/ui are the user's side.
            if rel.startswith(("UI/document/", "UI/import/")) and not rel.startswith("UI/import/ui/") and \
                    OPENERS.search(line) and "virtual" not in line:
                openers.append(where + " " + OPENERS.search(line).group(1))
    failed = False
    for name, items, limit in (("operations", ops, args.max_operations), ("outside", outside, 0),
                               ("updaters", updaters, 1), ("openers", openers, 0),
                               ("viewdata", viewdata, 0), ("doors", doors, 0)):
        over = len(items) > limit
        failed |= over
        print("%s=%d (at most %d)%s" % (name, len(items), limit, " OVER" if over else ""))
        for item in items:
            print("  " + item)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
