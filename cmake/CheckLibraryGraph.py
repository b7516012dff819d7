#!/usr/bin/env python3
"""The program's libraries form a graph without cycles, and each library links what it includes.

Reads the graph that UI/CMakeLists.txt writes at generate time (one line per library:
name|source folder|sources|link libraries) and fails, saying where, when
  - the libraries' links form a cycle,
  - a library includes a header of another library that it does not reach through its links;
    every header is read, a header without a .cpp twin as part of the library that compiles its
    folder,
  - a CMake file links through a group (LINK_GROUP), which hides a back edge at link time.
With --print it lists each library with the libraries it links ("target -> deps").
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_graph(path):
    libs = {}
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line:
            continue
        name, folder, sources, links = line.split("|")
        files = []
        for s in filter(None, sources.split(";")):
            files.append(os.path.normpath(s if os.path.isabs(s) else os.path.join(folder, s)))
        libs[name] = {"folder": folder, "sources": files, "links": [l for l in links.split(";") if l]}
    for lib in libs.values():
        lib["links"] = sorted({l for l in lib["links"] if l in libs})
    return libs


def find_cycle(libs):
    state = {}
    stack = []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in libs[n]["links"]:
            if state.get(m) == 1:
                return stack[stack.index(m):] + [m]
            if m not in state:
                found = visit(m)
                if found:
                    return found
        stack.pop()
        state[n] = 2
        return None

    for n in sorted(libs):
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


def reach(libs, name):
    seen = set()
    todo = [name]
    while todo:
        n = todo.pop()
        for m in libs[n]["links"]:
            if m not in seen:
                seen.add(m)
                todo.append(m)
    return seen


def owners_of(libs, path):
    """The libraries a file belongs to: the one that compiles it or its .cpp twin, else the
    libraries compiling files in its folder (or the nearest folder above it)."""
    stem = os.path.splitext(path)[0]
    exact = {n for n, l in libs.items() for s in l["sources"] if s == path or os.path.splitext(s)[0] == stem}
    if exact:
        return exact
    folder = os.path.dirname(path)
    while folder and folder != os.path.dirname(folder):
        near = {n for n, l in libs.items() for s in l["sources"] if os.path.dirname(s) == folder}
        if near:
            return near
        folder = os.path.dirname(folder)
    return set()


def headers_by_owner(libs, ui, owner_cache):
    """Every header under UI (tests aside), filed under each library that owns it."""
    owned = {}
    for folder, dirs, names in os.walk(ui):
        dirs[:] = [d for d in dirs if d != "tests"]
        for n in names:
            if os.path.splitext(n)[1] not in (".h", ".hpp"):
                continue
            p = os.path.normpath(os.path.join(folder, n))
            owner_cache[p] = owners_of(libs, p)
            for o in owner_cache[p]:
                owned.setdefault(o, set()).add(p)
    return owned


def resolve(include, including, roots):
    for base in [os.path.dirname(including)] + roots:
        p = os.path.normpath(os.path.join(base, include))
        if os.path.isfile(p):
            return p
    return None


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    graph_file, source_dir = args[0], os.path.abspath(args[1])
    libs = read_graph(graph_file)
    if "--print" in sys.argv:
        for n in sorted(libs):
            print(n, "->", ", ".join(libs[n]["links"]) or "(none)")
        return 0

    faults = []
    cycle = find_cycle(libs)
    if cycle:
        faults.append("the libraries' links form a cycle: " + " -> ".join(cycle))

    ui = os.path.join(source_dir, "UI")
    roots = [ui, source_dir]
    owner_cache = {}
    headers = headers_by_owner(libs, ui, owner_cache)
    for name, lib in sorted(libs.items()):
        reachable = reach(libs, name) | {name}
        # The library's own sources and every header it owns: a header's .cpp twin names its
        # library; a header without one belongs to the library that compiles its folder.
        files = set(lib["sources"]) | headers.get(name, set())
        for f in sorted(files):
            try:
                text = open(f, encoding="utf-8", errors="replace").read()
            except OSError:
                continue
            for inc in INCLUDE.findall(text):
                target = resolve(inc, f, roots)
                if not target or not target.startswith(ui + os.sep):
                    continue
                if os.sep + "tests" + os.sep in target:
                    continue
                if target not in owner_cache:
                    owner_cache[target] = owners_of(libs, target)
                owners = owner_cache[target]
                if owners and not (owners & reachable):
                    faults.append("%s: includes %s of %s, which %s does not link" % (
                        os.path.relpath(f, source_dir), inc, " or ".join(sorted(owners)), name))

    for folder, _, names in os.walk(source_dir):
        if os.path.relpath(folder, source_dir).split(os.sep)[0] in ("build", ".git"):
            continue
        for n in names:
            if n == "CMakeLists.txt" or n.endswith(".cmake"):
                p = os.path.join(folder, n)
                for i, line in enumerate(open(p, encoding="utf-8", errors="replace"), 1):
                    if "LINK_GROUP" in line and not line.lstrip().startswith("#"):
                        faults.append("%s:%d: links through a group" % (os.path.relpath(p, source_dir), i))

    for f in faults:
        print(f)
    print("%d libraries checked, %d faults" % (len(libs), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
