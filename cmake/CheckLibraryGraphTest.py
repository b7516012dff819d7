#!/usr/bin/env python3
"""The library graph check on small trees: it passes a clean graph and names each fault."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "CheckLibraryGraph.py")


def tree(root, files):
    for path, text in files.items():
        p = os.path.join(root, path)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "w", encoding="utf-8") as f:
            f.write(text)


def run(files, graph):
    with tempfile.TemporaryDirectory() as root:
        tree(root, files)
        lines = []
        for name, folder, sources, links in graph:
            lines.append("|".join([name, os.path.join(root, folder), ";".join(sources), ";".join(links)]))
        graph_file = os.path.join(root, "graph.txt")
        with open(graph_file, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        r = subprocess.run([sys.executable, CHECK, graph_file, root], capture_output=True, text=True)
        return r.returncode, r.stdout


BASE = {
    "UI/low/Low.h": "#pragma once\n",
    "UI/low/Low.cpp": '#include "low/Low.h"\n',
    "UI/mid/Mid.h": '#pragma once\n#include "low/Low.h"\n',
    "UI/mid/Mid.cpp": '#include "mid/Mid.h"\n',
    "UI/high/High.cpp": '#include "mid/Mid.h"\n#include "low/Low.h"\n',
}
GRAPH = [("low", "UI/low", ["Low.cpp"], []),
         ("mid", "UI/mid", ["Mid.cpp"], ["low", "-pthread"]),
         ("high", "UI/high", ["High.cpp"], ["mid"])]

CASES = [
    # name, changed files, graph, expected exit code, words the report must hold
    ("clean graph, an include reached through a link", {}, GRAPH, 0, ["0 faults"]),
    ("a library reaching up", {"UI/low/Low.cpp": '#include "high/High.h"\n', "UI/high/High.h": ""},
     GRAPH, 1, ["UI/low/Low.cpp: includes high/High.h of high, which low does not link"]),
    ("a header reaching up", {"UI/mid/Mid.h": '#include "high/High.h"\n', "UI/high/High.h": ""},
     GRAPH, 1, ["UI/mid/Mid.h: includes high/High.h of high, which mid does not link"]),
    ("a header without a .cpp twin reaching up",
     {"UI/mid/MidText.h": '#pragma once\n#include "high/High.h"\n', "UI/high/High.h": ""},
     GRAPH, 1, ["UI/mid/MidText.h: includes high/High.h of high, which mid does not link"]),
    ("a cycle of links", {}, [("low", "UI/low", ["Low.cpp"], ["high"])] + GRAPH[1:], 1,
     ["cycle: "]),
    ("a link group", {"UI/CMakeLists.txt": 'target_link_libraries(p "$<LINK_GROUP:RESCAN,a,b>")\n'},
     GRAPH, 1, ["UI/CMakeLists.txt:1: links through a group"]),
]


def main():
    failed = 0
    for name, changes, graph, code, words in CASES:
        files = dict(BASE)
        files.update(changes)
        got, out = run(files, graph)
        missing = [w for w in words if w not in out]
        if got != code or missing:
            failed += 1
            print("FAIL %s: exit %d (wanted %d), missing %s\n%s" % (name, got, code, missing, out))
        else:
            print("ok   %s" % name)
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
