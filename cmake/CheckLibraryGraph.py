#!/usr/bin/env python3
"""The build's libraries form a graph without cycles, and each library links what it includes.

Reads the graph that UI/CMakeLists.txt writes at generate time (one line per library of the
build, the platform layers, SpectraCore and FlyoverNoise included: name|source folder|sources|
link libraries[|include folders]) and the headers each object was compiled from, as the compiler
wrote them (the build's dependency log, `--ninja BUILD`, or make-style depfiles,
`--depfiles DIR`), and fails, saying where, when
  - the libraries' links form a cycle,
  - an object of a library was compiled from a header of another library that it does not reach
    through its links, by whatever spelling, include path or header in between,
  - an object was compiled from a header of the libraries' trees (the top folders their folders
    lie in: UI/, platform/, ...) that no library owns (a folder none compiles),
  - an object of a library that does not link the toolkit (tarvex_wx, tarvex_wx_webview or a wx
    library itself) was compiled from a toolkit header (a wx/ folder), by whatever road,
  - a header includes a header of a library its own library does not reach (every header is
    read, also one that nothing compiles; a header without a .cpp twin belongs to the library
    that compiles its folder),
  - a CMake file links through a group (LINK_GROUP), which hides a back edge at link time.
With --print it lists each library with the libraries it links ("target -> deps").
"""
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
OBJECT_OF = re.compile(r'CMakeFiles/([^/]+)\.dir/')
# The toolkit's own targets, and the toolkit's libraries as a link line names them.
TOOLKIT = {"tarvex_wx", "tarvex_wx_webview"}
TOOLKIT_LIBRARY = re.compile(r'(^-l|/lib)wx_')


def links_toolkit(link):
    return link in TOOLKIT or TOOLKIT_LIBRARY.search(link) is not None


def read_graph(path):
    libs = {}
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line:
            continue
        fields = line.split("|")
        name, folder, sources, links = fields[:4]
        files = []
        for s in filter(None, sources.split(";")):
            files.append(os.path.normpath(s if os.path.isabs(s) else os.path.join(folder, s)))
        includes = [os.path.normpath(os.path.join(folder, i)) for i in
                    (fields[4].split(";") if len(fields) > 4 else []) if i]
        libs[name] = {"folder": os.path.normpath(folder), "sources": files, "includes": includes,
                      "links": [l for l in links.split(";") if l]}
    for lib in libs.values():
        lib["toolkit"] = any(links_toolkit(l) for l in lib["links"])
        lib["links"] = sorted({l for l in lib["links"] if l in libs})
    return libs


def ninja_deps(build):
    """The dependency log of a Ninja build: object -> the files it was compiled from."""
    ninja = os.environ.get("NINJA", "ninja")
    out = subprocess.run([ninja, "-C", build, "-t", "deps"], capture_output=True, text=True,
                         check=True).stdout
    deps, obj = {}, None
    for line in out.splitlines():
        if not line.strip():
            obj = None
        elif not line[0].isspace():
            obj = line.split(": #deps")[0]
            deps[obj] = []
        elif obj is not None:
            deps[obj].append(os.path.normpath(os.path.join(os.path.abspath(build), line.strip())))
    return deps


def make_depfiles(folder):
    """Make-style depfiles (`obj: src hdr ...`, lines continued by a backslash) below folder;
    a relative path is taken from folder, as a build's are from the build folder."""
    deps = {}
    for base, _, names in os.walk(folder):
        for n in names:
            if not n.endswith(".d"):
                continue
            text = open(os.path.join(base, n), encoding="utf-8").read().replace("\\\n", " ")
            for line in text.splitlines():
                if ":" not in line or line.startswith((" ", "\t")):
                    continue
                obj, files = line.split(":", 1)
                deps[obj.strip()] = [os.path.normpath(os.path.join(os.path.abspath(folder), f)) for f in files.split()]
    return deps


def deps_by_library(libs, deps):
    """library -> [(object, [files])], for the objects of the graph's libraries."""
    out = {}
    for obj, files in deps.items():
        m = OBJECT_OF.search(obj)
        if m and m.group(1) in libs:
            out.setdefault(m.group(1), []).append((obj, files))
    return out


def reaches_toolkit(libs, name):
    return any(libs[n]["toolkit"] for n in reach(libs, name) | {name})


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


def owners_of(libs, path, root):
    """The libraries a file belongs to: the one that compiles it or its .cpp twin, else the
    libraries compiling files in its folder or made in it (a library whose headers lie in an
    include folder of its own), or in the nearest such folder above it, below root."""
    stem = os.path.splitext(path)[0]
    exact = {n for n, l in libs.items() for s in l["sources"] if s == path or os.path.splitext(s)[0] == stem}
    if exact:
        return exact
    folder = os.path.dirname(path)
    while folder.startswith(root + os.sep):
        near = {n for n, l in libs.items()
                if l["folder"] == folder or any(os.path.dirname(s) == folder for s in l["sources"])}
        if near:
            return near
        folder = os.path.dirname(folder)
    return set()


def library_trees(libs, root):
    """The top folders below root that the libraries' folders lie in (UI, platform, ...)."""
    trees = set()
    for lib in libs.values():
        rel = os.path.relpath(lib["folder"], root)
        if not rel.startswith(".."):
            trees.add(os.path.join(root, rel.split(os.sep)[0]))
    return sorted(trees)


def in_trees(path, trees):
    return any(path.startswith(t + os.sep) for t in trees) and os.sep + "tests" + os.sep not in path


def headers_by_owner(libs, trees, root, owner_cache):
    """Every header of the trees (tests aside), filed under each library that owns it."""
    owned = {}
    for tree in trees:
        for folder, dirs, names in os.walk(tree):
            dirs[:] = [d for d in dirs if d != "tests"]
            for n in names:
                if os.path.splitext(n)[1] not in (".h", ".hpp"):
                    continue
                p = os.path.normpath(os.path.join(folder, n))
                owner_cache[p] = owners_of(libs, p, root)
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
    argv = sys.argv[1:]
    build = depdir = None
    if "--ninja" in argv:
        build = argv.pop(argv.index("--ninja") + 1)
    if "--depfiles" in argv:
        depdir = argv.pop(argv.index("--depfiles") + 1)
    args = [a for a in argv if not a.startswith("--")]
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
    trees = library_trees(libs, source_dir)
    owner_cache = {}
    headers = headers_by_owner(libs, trees, source_dir, owner_cache)

    # What the compiler read: every file each object was compiled from, whatever the road.
    if build is None and depdir is None:
        faults.append("no dependency output given (--ninja BUILD or --depfiles DIR)")
        compiled = {}
    else:
        compiled = deps_by_library(libs, ninja_deps(build) if build else make_depfiles(depdir))
        if not compiled:
            faults.append("the dependency output names no object of these libraries (build first)")
    for name, objects in sorted(compiled.items()):
        reachable = reach(libs, name) | {name}
        toolkit = reaches_toolkit(libs, name)
        for obj, files in sorted(objects):
            source = os.path.relpath(files[0], source_dir) if files else obj
            for f in files:
                if not toolkit and (os.sep + "wx" + os.sep) in f:
                    faults.append("%s: compiled from the toolkit's %s, which %s does not link" % (
                        source, f[f.rindex(os.sep + "wx" + os.sep) + 1:], name))
                    break
            for f in files:
                if not in_trees(f, trees):
                    continue
                if f not in owner_cache:
                    owner_cache[f] = owners_of(libs, f, source_dir)
                owners = owner_cache[f]
                rel = os.path.relpath(f, source_dir)
                if not owners:
                    # A header of the trees that no library owns; data a source includes (the
                    # string table's .inc files) belongs to no library and is no edge.
                    if os.path.splitext(f)[1] in (".h", ".hpp"):
                        faults.append("%s: compiled from %s, which no library owns" % (source, rel))
                elif not (owners & reachable):
                    faults.append("%s: compiled from %s of %s, which %s does not link" % (
                        source, rel, " or ".join(sorted(owners)), name))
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
                # As the library's objects find it: beside the file, then in its include folders.
                target = resolve(inc, f, lib["includes"] + roots)
                if not target or not in_trees(target, trees):
                    continue
                if target not in owner_cache:
                    owner_cache[target] = owners_of(libs, target, source_dir)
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
