#!/usr/bin/env python3
"""The library graph check on small trees: it passes a clean graph and names each fault.

Each tree is compiled for its dependencies by the real compiler (`-MM`, every library with the
tree's UI/ and toolkit folders as include paths, as a careless build would have them), so the
check reads what a compiler reads."""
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


CXX = os.environ.get("CXX", "c++")


def depfiles(root, graph):
    deps = os.path.join(root, "build")
    for name, folder, sources, _ in graph:
        for src in sources:
            out = os.path.join(deps, folder, "CMakeFiles", name + ".dir", src + ".d")
            os.makedirs(os.path.dirname(out), exist_ok=True)
            obj = os.path.join(folder, "CMakeFiles", name + ".dir", src + ".o")
            subprocess.run([CXX, "-std=c++20", "-MM", "-MT", obj, "-MF", out,
                            "-I", os.path.join(root, "UI"), "-I", root,
                            "-I", os.path.join(root, "toolkit"), os.path.join(root, folder, src)],
                           check=True)
    return deps


def run(files, graph):
    with tempfile.TemporaryDirectory() as root:
        tree(root, files)
        lines = []
        for name, folder, sources, links in graph:
            lines.append("|".join([name, os.path.join(root, folder), ";".join(sources), ";".join(links)]))
        graph_file = os.path.join(root, "graph.txt")
        with open(graph_file, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        r = subprocess.run([sys.executable, CHECK, graph_file, root, "--depfiles", depfiles(root, graph)],
                           capture_output=True, text=True)
        return r.returncode, r.stdout.replace(root + os.sep, "")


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
    ("a back edge written with angle brackets, in a header a source includes",
     {"UI/mid/MidText.h": '#pragma once\n#include <high/High.h>\n', "UI/high/High.h": "",
      "UI/mid/Mid.cpp": '#include "mid/Mid.h"\n#include "mid/MidText.h"\n'},
     GRAPH, 1, ["UI/mid/Mid.cpp: compiled from high/High.h of high, which mid does not link",
                "UI/mid/MidText.h: includes high/High.h of high, which mid does not link"]),
    ("a back edge through a header in a folder no library compiles",
     {"UI/common/Bridge.h": '#pragma once\n#include "high/High.h"\n', "UI/high/High.h": "",
      "UI/low/Low.cpp": '#include "low/Low.h"\n#include "common/Bridge.h"\n'},
     GRAPH, 1, ["UI/low/Low.cpp: compiled from high/High.h of high, which low does not link",
                "UI/low/Low.cpp: compiled from common/Bridge.h, which no library owns"]),
    ("a library without the toolkit reaching it through a header of another folder",
     {"platform/gui/AppMessage.h": '#pragma once\n#include <wx/event.h>\n',
      "toolkit/wx/event.h": "#pragma once\nstruct wxEvent;\n",
      "UI/mid/Mid.h": '#pragma once\n#include "low/Low.h"\n#include "platform/gui/AppMessage.h"\n'},
     GRAPH, 1, ["UI/mid/Mid.cpp: compiled from the toolkit's wx/event.h, which mid does not link",
                "UI/high/High.cpp: compiled from the toolkit's wx/event.h, which high does not link"]),
    ("the toolkit reached by a library that links it",
     {"toolkit/wx/event.h": "#pragma once\nstruct wxEvent;\n", "UI/high/High.cpp": '#include <wx/event.h>\n'},
     [GRAPH[0], GRAPH[1], ("high", "UI/high", ["High.cpp"], ["mid", "tarvex_wx"])], 0, ["0 faults"]),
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
