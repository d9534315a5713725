#!/usr/bin/env python3
"""The build graph of the resource scripts.

Resource scripts include one another, headers of control and message ids,
the icon, the title bitmap and the manifest. Not every generator looks into a
resource script for what it includes (Ninja does not), so a changed control
id could leave stale ids in an incremental build. This configures a copy of
the source tree with Ninja and checks that a change to any file a resource
script reaches puts every resource object built from such a script out of
date.

    resource_depends.py <source dir> <toolchain file>

Exit 77 (skipped) without ninja.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# ICON, BITMAP and manifest statements name their file in quotes.
RESOURCE_FILE = re.compile(r'"([^"]+\.(?:ico|bmp|manifest))"', re.IGNORECASE)


def reached_files(script, resources):
    """Every file the script reaches through includes and resource statements."""
    seen = set()
    pending = [script]
    while pending:
        current = pending.pop()
        with open(current, encoding="latin-1") as text:
            for line in text:
                names = []
                match = INCLUDE.match(line)
                if match:
                    names.append(match.group(1))
                names += RESOURCE_FILE.findall(line)
                for name in names:
                    for folder in (os.path.dirname(current), resources):
                        path = os.path.normpath(os.path.join(folder, name))
                        if os.path.isfile(path):
                            if path not in seen:
                                seen.add(path)
                                if path.endswith((".rc", ".h")):
                                    pending.append(path)
                            break
    return seen


def ninja(build, *args):
    return subprocess.run(["ninja", "-C", build, *args], check=True, capture_output=True,
                          text=True).stdout


def main():
    if shutil.which("ninja") is None:
        print("resource_depends: ninja is not installed; skipped")
        return 77
    source, toolchain = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="zol-rcdeps-")
    try:
        tree = os.path.join(work, "src")
        shutil.copytree(source, tree, ignore=shutil.ignore_patterns("build", ".git"))
        build = os.path.join(work, "build")
        subprocess.run(["cmake", "-S", tree, "-B", build, "-G", "Ninja",
                        "-DCMAKE_TOOLCHAIN_FILE=" + toolchain.replace(source, tree),
                        "-DZOL_ARCH=i686", "-DCMAKE_BUILD_TYPE=Release"],
                       check=True, capture_output=True)
        targets = sorted({line.split(":")[0] for line in ninja(build, "-t", "targets", "all").splitlines()
                          if line.split(":")[0].endswith(".rc.res")})
        resources = os.path.join(tree, "resources")
        # Each object's own script: the explicit input of its build edge.
        reaches = {}
        for target in targets:
            query = ninja(build, "-t", "query", target)
            script = next(word for word in query.split() if word.endswith(".rc"))
            reaches[target] = reached_files(os.path.join(build, script), resources)
        ninja(build, *targets)

        failures = []
        for changed in sorted(set().union(*reaches.values())):
            time.sleep(0.01)
            os.utime(changed)
            rebuilt = ninja(build, *targets)
            for target, files in reaches.items():
                if changed in files and target not in rebuilt:
                    failures.append("%s is not rebuilt when %s changes" %
                                    (target, os.path.relpath(changed, tree)))
        for failure in failures:
            print("FAIL:", failure)
        print("resource_depends: %d resource objects, %d files they reach" %
              (len(targets), len(set().union(*reaches.values()))))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
