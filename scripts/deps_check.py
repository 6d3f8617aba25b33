#!/usr/bin/env python3
"""Which Debian packages served a CMake configure run, and are they all installed by the list?

Reads the JSON trace of a configure run (cmake --trace-expand --trace-format=json-v1), collects
the system files the run drew on (every CMake file it executed: find_package's config and find
modules and what they include; the pkg-config files of every pkg_check_modules /
pkg_search_module module of the project's CMake files and of the modules they require), asks dpkg
which package owns each, and fails when one belongs to a package that neither the list nor the
packages apt-get pulls in for it (Depends and Pre-Depends, as `apt-get install
--no-install-recommends` installs them) provide.
Essential and required packages count as present: every Debian root has them.

Usage: deps_check.py --trace FILE --source DIR --build DIR PACKAGE...
"""

import argparse
import json
import os
import re
import subprocess
import sys
from collections import defaultdict, deque

PKG_KEYWORDS = {"REQUIRED", "QUIET", "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH", "IMPORTED_TARGET", "GLOBAL"}


def inside(path, roots):
    return any(path == r or path.startswith(r + os.sep) for r in roots)


def read_trace(trace, roots):
    """The system CMake files the run executed, and the pkg-config modules the project asked for."""
    files, modules = set(), set()
    with open(trace, encoding="utf-8", errors="replace") as f:
        for line in f:
            try:
                entry = json.loads(line)
            except ValueError:
                continue
            file = entry.get("file")
            if file and not inside(file, roots):
                files.add(file)
            # Only the project's own pkg-config asks count: the find modules of installed libraries
            # probe optional extras quietly (Qt's for xkbcommon, say) and take whatever happens to be
            # there, which the build does not need. What such a library does need, its own package
            # depends on.
            if file and inside(file, roots) and entry.get("cmd", "").lower() in ("pkg_check_modules",
                                                                                    "pkg_search_module"):
                for arg in entry.get("args", [])[1:]:
                    if arg not in PKG_KEYWORDS:
                        modules.add(re.split(r"[<>=]", arg)[0].strip())
    return files, modules


def pc_files(modules):
    """The .pc file of each module and of everything it requires."""
    seen, out, todo = set(), set(), deque(modules)
    while todo:
        mod = todo.popleft()
        if mod in seen:
            continue
        seen.add(mod)
        run = subprocess.run(["pkg-config", "--variable=pcfiledir", mod], capture_output=True, text=True)
        if run.returncode != 0:
            continue
        out.add(os.path.join(run.stdout.strip(), mod + ".pc"))
        req = subprocess.run(["pkg-config", "--print-requires", "--print-requires-private", mod],
                             capture_output=True, text=True)
        for r in req.stdout.splitlines():
            if r.strip():
                todo.append(re.split(r"[\s<>=]", r.strip())[0])
    return out


def aliases(path):
    """The names dpkg may know a file by: as given, with /usr merged or not, and resolved."""
    names = [path]
    if path.startswith("/usr/"):
        names.append(path[4:])
    else:
        names.append("/usr" + path)
    real = os.path.realpath(path)
    if real != path:
        names += [real, real[4:] if real.startswith("/usr/") else "/usr" + real]
    return names


def owners(paths):
    """path -> set of packages owning it (empty when dpkg knows none)."""
    candidates = {p: aliases(p) for p in paths}
    every = sorted({a for names in candidates.values() for a in names})
    owned = defaultdict(set)
    for chunk in range(0, len(every), 500):
        run = subprocess.run(["dpkg", "-S", *every[chunk:chunk + 500]], capture_output=True, text=True)
        for line in run.stdout.splitlines():
            if line.startswith("diversion ") or ": " not in line:
                continue
            pkgs, file = line.split(": ", 1)
            for pkg in pkgs.split(", "):
                owned[file.strip()].add(pkg.split(":")[0].strip())
    return {p: set().union(*(owned.get(a, set()) for a in names)) for p, names in candidates.items()}


def installed_packages():
    fmt = "${Package}\t${Status}\t${Essential}\t${Priority}\t${Provides}\t${Pre-Depends}\t${Depends}\n"
    run = subprocess.run(["dpkg-query", "-W", "-f=" + fmt], capture_output=True, text=True, check=True)
    pkgs = {}
    for line in run.stdout.splitlines():
        name, status, essential, priority, provides, pre, depends = (line.split("\t") + [""] * 7)[:7]
        if status.endswith(" installed"):
            pkgs[name] = {"base": essential == "yes" or priority == "required",
                          "provides": provides, "depends": ", ".join(x for x in (pre, depends) if x)}
    return pkgs


def names_in(field):
    """Package names of a Depends-style field, one list of alternatives per relation."""
    groups = []
    for relation in field.split(","):
        alts = [re.split(r"[\s(:]", a.strip())[0] for a in relation.split("|") if a.strip()]
        if alts:
            groups.append(alts)
    return groups


def closure(listed, pkgs):
    """Every installed package the list (and the base system) brings in through its hard dependencies."""
    providers = defaultdict(set)
    for name, info in pkgs.items():
        providers[name].add(name)
        for group in names_in(info["provides"]):
            providers[group[0]].add(name)
    todo = deque(n for n, info in pkgs.items() if info["base"])
    missing = []
    for name in listed:
        if providers.get(name):
            todo.extend(providers[name])
        else:
            missing.append(name)
    served = set()
    while todo:
        name = todo.popleft()
        if name in served or name not in pkgs:
            continue
        served.add(name)
        for group in names_in(pkgs[name]["depends"]):
            for alt in group:
                todo.extend(providers.get(alt, ()))
    return served, missing


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trace", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("packages", nargs="+")
    args = ap.parse_args()
    roots = [os.path.realpath(args.source), os.path.realpath(args.build), args.source, args.build]

    cmake_files, modules = read_trace(args.trace, roots)
    files = cmake_files | pc_files(modules)
    owned = owners(files)
    pkgs = installed_packages()
    served, not_installed = closure(args.packages, pkgs)

    outside = defaultdict(list)
    unowned = []
    for path, who in sorted(owned.items()):
        if not who:
            unowned.append(path)
        elif not who & served:
            outside[" or ".join(sorted(who))].append(path)

    used = sorted({p for who in owned.values() for p in who})
    print(f"deps check: {len(files)} files the configure step drew on, from {len(used)} packages; "
          f"pkg-config modules: {', '.join(sorted(modules)) or 'none'}")
    for path in unowned:
        print(f"deps check: note: no package owns {path} (installed by hand?)")
    if not_installed:
        print(f"deps check: listed but not installed: {', '.join(not_installed)}")
    if outside:
        print("deps check: FAILED: these packages are used by the build but neither listed in scripts/deps.sh "
              "nor pulled in by a listed package (apt-get --no-install-recommends would leave them out):")
        for pkg, paths in sorted(outside.items()):
            print(f"  {pkg}:")
            for p in paths[:4]:
                print(f"      {p}")
            if len(paths) > 4:
                print(f"      ... and {len(paths) - 4} more")
        return 1
    if not_installed:
        return 1
    print(f"deps check: every one is installed by scripts/deps.sh ({len(args.packages)} packages listed)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
