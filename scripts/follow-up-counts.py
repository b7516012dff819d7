#!/usr/bin/env python3
"""Counts how what a change calls for reaches the screen, from the sources:

  nextframe    calls of CallBeforeNextFrame, CallAfterNextFrame or CallInStepOfItsOwn (the
               mechanisms the pass of follow-ups replaced)
  flags        boolean members whose name says that something waits to be done (…Pending,
               …Queued, …Waiting, …Due, …Held) outside the pass of follow-ups (UI/shell/FollowUps.*),
               but for the few listed below that are a model's or a parser's own state
  callafter    calls of CallAfter outside the places listed below, each with why it is no
               follow-up of a change (a follow-up marks a FollowUp instead)
  frozen       freezes of a window (wxWindowUpdateLocker, Freeze) in an event handler's class of
               the toolkit's own events (a handler chain's ProcessEvent)

    follow-up-counts.py [--root DIR]

Prints the counts, and the places behind each; ends with 1 when a count is over its limit
(all: 0).
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_scan import product_sources, strip_comments  # noqa: E402


# The calls of CallAfter that are no follow-up of a change, by file: how many, and why.
CALLAFTER_KEPT = {
    # A worker's notice, handed to the UI thread (the thread that posts cannot mark).
    "UI/curveview/ui/TarvexViewLoad.cpp": (2, "overview workers' notices to the UI thread"),
    "UI/curveview/ui/TarvexViewFlash.cpp": (3, "a flash download's notices to the UI thread"),
    "UI/shell/ShellServices.cpp": (2, "a worker's post and its message box, to the UI thread"),
    "UI/shell/TarvexApp.cpp": (4, "a device's notice, the store's start, a command-line file: work of the UI thread's own"),
    # A command of the user, run once the toolkit's handler of its input has returned.
    "UI/shell/MySetupGrid.cpp": (1, "a grid edit applied after the grid's own handler"),
    "UI/airportviews/ui/controls/HyperlinkGrid.cpp": (1, "a link's command after the click's handler"),
    "UI/import/ui/InstrumentPane.cpp": (2, "an instrument's open after the tree's click; a download's file after its handler"),
    "UI/import/ui/FlashProgress.cpp": (1, "a download's cancel after the handler it came in"),
    "UI/airportviews/ui/MonitorPointView.cpp": (4, "the map page's calls, each after the script call it came in"),
    # A dialog's own start and end, after the toolkit has shown it.
    "UI/shell/ModalWindows.cpp": (1, "a shown dialog's focus"),
    "UI/shell/ProgressDilaog.cpp": (1, "a progress window closed before it was shown"),
    "UI/import/ui/FileMessage.cpp": (1, "the read's end, once its window is shown"),
    # The layers under the pass: a message posted to a window, the end of a modal wait, the
    # wait of a long work's steps for the window's next frame.
    "platform/gui/AppMessage.cpp": (2, "a message posted to a window (PostAppMessage)"),
    "platform/gui/ModalWork.cpp": (1, "a modal wait's end, once its loop runs"),
    "UI/shell/NextFrame.cpp": (2, "long work's steps started once a frame is drawn"),
    "UI/curveview/ui/CurveViews.cpp": (1, "a file list swapped out of its tab goes after the open's handler"),
}

# Boolean members named so that are no follow-up waiting: what a model or a parser is in the
# middle of, or a local of a query.
FLAGS_KEPT = {
    ("UI/curveview/NoiseViewData.h", "m_overviewPending"): "a copy's overview still built by its workers",
    ("UI/curveview/CurveViewCopies.cpp", "pending"): "a query's local",
    ("UI/import/HidOperate.cpp", "candidatePending"): "a page's first chunk held back by the reply parser",
    ("platform/excel/XlsParse.cpp", "pendingString"): "a string record continued in the next record",
}

FLAG = re.compile(r"\bbool\s+(m_\w*|\w+)\s*(?:=\s*\w+\s*)?[;{]")
WAITING = re.compile(r"(Pending|Queued|Waiting|Due|Held)$|^m?_?(pending|queued|waiting|due|held)", re.I)
NEXTFRAME = re.compile(r"\b(CallBeforeNextFrame|CallAfterNextFrame|CallInStepOfItsOwn)\s*\(")
CALLAFTER = re.compile(r"\bCallAfter\s*\(")
FROZEN_HANDLER = re.compile(r"ProcessEvent\s*\([^)]*\)\s*override[^{]*\{(?:[^{}]|\{[^{}]*\})*?(wxWindowUpdateLocker|Freeze\s*\()",
                            re.S)






def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    root = os.path.abspath(args.root)

    found = {"nextframe": [], "flags": [], "callafter": [], "frozen": []}
    callafters = {}
    for path in sorted(product_sources(root)):
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        with open(path, encoding="utf-8") as f:
            text = strip_comments(f.read())
        for m in NEXTFRAME.finditer(text):
            found["nextframe"].append(f"{rel}:{line_of(text, m.start())}: {m.group(1)}")
        if not rel.startswith("UI/shell/FollowUps."):
            for m in FLAG.finditer(text):
                if WAITING.search(m.group(1)) and (rel, m.group(1)) not in FLAGS_KEPT:
                    found["flags"].append(f"{rel}:{line_of(text, m.start())}: {m.group(1)}")
        calls = [line_of(text, m.start()) for m in CALLAFTER.finditer(text)]
        if calls:
            callafters[rel] = calls
        for m in FROZEN_HANDLER.finditer(text):
            found["frozen"].append(f"{rel}:{line_of(text, m.start())}: a frozen window around an event's handling")

    for rel, calls in callafters.items():
        kept, _why = CALLAFTER_KEPT.get(rel, (0, ""))
        for line in calls[kept:]:
            found["callafter"].append(f"{rel}:{line}: CallAfter (a follow-up marks a FollowUp)")

    over = False
    for name in ("nextframe", "flags", "callafter", "frozen"):
        places = found[name]
        print(f"{name}: {len(places)} (limit 0)")
        for place in places:
            print(f"  {place}")
        over = over or len(places) > 0
    print("callafter kept:")
    for rel, (count, why) in sorted(CALLAFTER_KEPT.items()):
        print(f"  {rel}: {len(callafters.get(rel, []))} of {count} ({why})")
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
