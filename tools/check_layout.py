#!/usr/bin/env python3
"""Checks that sepindex's libraries keep their layout: each folder's public
headers in FOLDER/include/FOLDER/, no include of another folder's private
header, includes between folders pointing one way (no cycle), and no folder
over 4,000 lines or 25 sources. Prints each fault; exits 1 on any."""
import os
import re
import sys

LIBRARIES = ["base", "separation", "view", "mapping", "picture", "color",
             "resample", "loaders", "readers", "quantize", "dither",
             "indexing"]
MAX_LINES, MAX_SOURCES = 4000, 25
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main(root):
    faults = []
    edges = {name: set() for name in LIBRARIES}
    for folder in LIBRARIES:
        lines = sources = 0
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if not name.endswith((".cc", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                relative = os.path.relpath(path, root)
                text = open(path, encoding="utf-8").read()
                lines += text.count("\n")
                sources += name.endswith(".cc")
                public = relative.startswith(f"{folder}/include/")
                if public and not relative.startswith(
                        f"{folder}/include/{folder}/"):
                    faults.append(f"{relative}: public header outside "
                                  f"{folder}/include/{folder}/")
                for included in INCLUDE.findall(text):
                    first = included.split("/")[0]
                    if "/" not in included:
                        if public:
                            faults.append(f"{relative}: public header "
                                          f"includes private {included}")
                        elif not os.path.exists(
                                os.path.join(dirpath, included)):
                            faults.append(f"{relative}: {included} is not "
                                          "beside it")
                    elif included.startswith(".."):
                        faults.append(f"{relative}: includes {included} "
                                      "by a relative path")
                    elif first in edges:
                        if not os.path.exists(os.path.join(
                                root, first, "include", included)):
                            faults.append(f"{relative}: {included} is not "
                                          f"in {first}'s public headers")
                        if first != folder:
                            edges[folder].add(first)
        if lines > MAX_LINES or sources > MAX_SOURCES:
            faults.append(f"{folder}/: {lines} lines, {sources} sources "
                          f"(at most {MAX_LINES} and {MAX_SOURCES})")
    # A cycle is a folder reachable from itself.
    for start in LIBRARIES:
        seen, stack = set(), list(edges[start])
        while stack:
            folder = stack.pop()
            if folder == start:
                faults.append(f"{start}/: its includes lead back to it")
                break
            if folder not in seen:
                seen.add(folder)
                stack.extend(edges[folder])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
