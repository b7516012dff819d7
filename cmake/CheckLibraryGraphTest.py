#!/usr/bin/env python3
"""The library graph check on small trees: it passes a clean graph and names each fault.

Each tree is compiled for its dependencies by the real compiler (`-MM`, every library with the
tree's UI/ and toolkit folders and every library's include folders as include paths, as a
careless build would have them), so the check reads what a compiler reads. A graph entry is
(name, folder, sources, links[, include folders]), its folders from the tree's root."""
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


def includes(entry):
    return entry[4] if len(entry) > 4 else []


def depfiles(root, graph):
    deps = os.path.join(root, "build")
    careless = []
    for entry in graph:
        for folder in includes(entry):
            careless += ["-I", os.path.join(root, folder)]
    for name, folder, sources, *_ in graph:
        for src in sources:
            out = os.path.join(deps, folder, "CMakeFiles", name + ".dir", src + ".d")
            os.makedirs(os.path.dirname(out), exist_ok=True)
            obj = os.path.join(folder, "CMakeFiles", name + ".dir", src + ".o")
            subprocess.run([CXX, "-std=c++20", "-MM", "-MT", obj, "-MF", out,
                            "-I", os.path.join(root, "UI"), "-I", root,
                            "-I", os.path.join(root, "toolkit")] + careless + [os.path.join(root, folder, src)],
                           check=True)
    return deps


def run(files, graph):
    with tempfile.TemporaryDirectory() as root:
        tree(root, files)
        lines = []
        for entry in graph:
            name, folder, sources, links = entry[:4]
            lines.append("|".join([name, os.path.join(root, folder), ";".join(sources), ";".join(links),
                                   ";".join(os.path.join(root, i) for i in includes(entry))]))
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

# Every library of a build: a platform layer, a signal library with an include folder of its own,
# a metrics library that uses the platform layer, the program's libraries above them (the shell
# and the curve view over the three of GRAPH), and a platform layer that links the toolkit by
# its library's name. Headers differ in their text: the compiler takes two headers of the same
# text and time under "#pragma once" for one.
WIDE_FILES = {
    "platform/os/Os.h": "#pragma once\n// platform/os/Os.h\n",
    "platform/os/Os.cpp": '#include "platform/os/Os.h"\n',
    "platform/gui/Gui.cpp": '#include <wx/event.h>\n#include "platform/os/Os.h"\n',
    "toolkit/wx/event.h": "#pragma once\nstruct wxEvent;\n",
    "SpectraCore/include/SpectraCore.h": "#pragma once\n// SpectraCore/include/SpectraCore.h\n",
    "SpectraCore/src/Kernel.h": "#pragma once\n// SpectraCore/src/Kernel.h\n",
    "SpectraCore/src/Analyze.cpp": '#include "SpectraCore.h"\n#include "Kernel.h"\n',
    "FlyoverNoise/include/FlyoverNoise.h": "#pragma once\n// FlyoverNoise/include/FlyoverNoise.h\n",
    "FlyoverNoise/src/Noise.cpp": '#include "FlyoverNoise.h"\n#include "platform/os/Os.h"\n',
    "UI/low/Low.cpp": '#include "low/Low.h"\n#include "platform/os/Os.h"\n',
    "UI/shell/MainFrame.h": "#pragma once\n// UI/shell/MainFrame.h\n",
    "UI/shell/MainFrame.cpp": '#include "shell/MainFrame.h"\n#include "FlyoverNoise.h"\n',
    "UI/curveview/MarkedRange.h": "#pragma once\n// UI/curveview/MarkedRange.h\n",
    "UI/curveview/MarkedRange.cpp": '#include "curveview/MarkedRange.h"\n#include "SpectraCore.h"\n',
}
PLATFORM = [("platform_os", "platform/os", ["Os.cpp"], []),
            ("platform_gui", "platform/gui", ["Gui.cpp"], ["platform_os", "-lwx_gtk3u_core-3.2"]),
            ("SpectraCore", "SpectraCore", ["src/Analyze.cpp"], ["-pthread"], ["SpectraCore/include"]),
            ("FlyoverNoise", "FlyoverNoise", ["src/Noise.cpp"], ["platform_os"],
             ["FlyoverNoise/include", "FlyoverNoise/src"])]
VIEWS = [("shell", "UI/shell", ["MainFrame.cpp"], ["high", "FlyoverNoise"]),
         ("curveview", "UI/curveview", ["MarkedRange.cpp"], ["shell", "SpectraCore"])]
WIDE = PLATFORM + [("low", "UI/low", ["Low.cpp"], ["platform_os"])] + GRAPH[1:] + VIEWS


def wide(changes):
    files = dict(WIDE_FILES)
    files.update(changes)
    return files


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
     GRAPH, 1, ["UI/mid/Mid.cpp: compiled from UI/high/High.h of high, which mid does not link",
                "UI/mid/MidText.h: includes high/High.h of high, which mid does not link"]),
    ("a back edge through a header in a folder no library compiles",
     {"UI/common/Bridge.h": '#pragma once\n#include "high/High.h"\n', "UI/high/High.h": "",
      "UI/low/Low.cpp": '#include "low/Low.h"\n#include "common/Bridge.h"\n'},
     GRAPH, 1, ["UI/low/Low.cpp: compiled from UI/high/High.h of high, which low does not link",
                "UI/low/Low.cpp: compiled from UI/common/Bridge.h, which no library owns"]),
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
    ("every library of the build, clean", wide({}), WIDE, 0, ["9 libraries checked, 0 faults"]),
    ("a platform object compiled from headers of the shell and the curve view",
     wide({"platform/os/Os.cpp": '#include "platform/os/Os.h"\n#include "shell/MainFrame.h"\n'
                                 '#include "curveview/MarkedRange.h"\n'}),
     WIDE, 1, ["platform/os/Os.cpp: compiled from UI/shell/MainFrame.h of shell, which platform_os does not link",
               "platform/os/Os.cpp: compiled from UI/curveview/MarkedRange.h of curveview, which platform_os "
               "does not link",
               "platform/os/Os.cpp: includes shell/MainFrame.h of shell, which platform_os does not link"]),
    ("a platform header that nothing compiles reaching up",
     wide({"platform/os/OsText.h": '#pragma once\n#include "shell/MainFrame.h"\n'}),
     WIDE, 1, ["platform/os/OsText.h: includes shell/MainFrame.h of shell, which platform_os does not link"]),
    ("a platform object compiled from a header of a platform folder no library compiles",
     wide({"platform/common/Bridge.h": "#pragma once\n// Bridge\n",
           "platform/os/Os.cpp": '#include "platform/os/Os.h"\n#include "platform/common/Bridge.h"\n'}),
     WIDE, 1, ["platform/os/Os.cpp: compiled from platform/common/Bridge.h, which no library owns"]),
    ("the signal library compiled from a platform header it does not link",
     wide({"SpectraCore/src/Analyze.cpp": '#include "SpectraCore.h"\n#include "platform/os/Os.h"\n'}),
     WIDE, 1, ["SpectraCore/src/Analyze.cpp: compiled from platform/os/Os.h of platform_os, which SpectraCore "
               "does not link"]),
    ("the metrics library compiled from a program header",
     wide({"FlyoverNoise/src/Noise.cpp": '#include "FlyoverNoise.h"\n#include "low/Low.h"\n'}),
     WIDE, 1, ["FlyoverNoise/src/Noise.cpp: compiled from UI/low/Low.h of low, which FlyoverNoise does not link"]),
    ("a program library compiled from the metrics library's header without linking it",
     wide({"UI/mid/Mid.cpp": '#include "mid/Mid.h"\n#include "FlyoverNoise.h"\n'}),
     WIDE, 1, ["UI/mid/Mid.cpp: compiled from FlyoverNoise/include/FlyoverNoise.h of FlyoverNoise, which mid "
               "does not link"]),
    ("a platform object without the toolkit compiled from a toolkit header",
     wide({"platform/os/Os.cpp": '#include "platform/os/Os.h"\n#include <wx/event.h>\n'}),
     WIDE, 1, ["platform/os/Os.cpp: compiled from the toolkit's wx/event.h, which platform_os does not link"]),
    ("a cycle through a platform layer", wide({}),
     [("platform_os", "platform/os", ["Os.cpp"], ["curveview"])] + WIDE[1:], 1,
     ["cycle: ", "platform_os"]),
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
