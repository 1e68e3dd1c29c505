#!/usr/bin/env python3
"""Checks that the source folders form layers: no file includes a header from a
folder above its own, the two front ends do not include each other, the encoder
module sees only the platform layer and the job contract, and no files include
each other in a circle. Prints each offence as file:line and exits 1.

usage: check-layers.py [SOURCE_ROOT]
"""
import os
import re
import sys

# Bottom to top. Folders on one line are peers: neither may include the other.
LAYERS = [
    ["platform"],
    ["app"],
    ["frame"],
    ["imaging"],
    ["media"],
    ["convert"],
    ["dialog"],
    ["gui", "tools"],
]
# The encoder module is loaded at run time and shares only the job contract with the program.
MODULE = "encoder"
MODULE_MAY_INCLUDE = {"platform"}
MODULE_CONTRACT = {"convert/EncodeJob.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".cpp", ".inc")


def rank_of(folder):
    for rank, peers in enumerate(LAYERS):
        if folder in peers:
            return rank
    return None


def source_files(root):
    folders = [f for peers in LAYERS for f in peers] + [MODULE]
    for folder in folders:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(directory, name), root)


def includes_of(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match and "/" in match.group(1):
                yield number, match.group(1)


def unit_of(path):
    """A header and its source file are one unit: circles are looked for between units."""
    return os.path.splitext(path)[0]


def circles(edges):
    """Strongly connected groups of more than one unit (Tarjan), each sorted."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(start):
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter[0]
                    counter[0] += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(edges.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    found.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    offences = []
    edges = {}
    where = {}
    for path in source_files(root):
        folder = path.split(os.sep)[0]
        for number, target in includes_of(root, path):
            target_folder = target.split("/")[0]
            if unit_of(target) != unit_of(path):
                edges.setdefault(unit_of(path), set()).add(unit_of(target))
            where.setdefault((unit_of(path), unit_of(target)), f"{path}:{number}")
            if folder == MODULE:
                if target_folder not in MODULE_MAY_INCLUDE | {MODULE} and target not in MODULE_CONTRACT:
                    offences.append(f"{path}:{number}: the encoder module includes \"{target}\"; "
                                    f"it may include only platform/ and {', '.join(sorted(MODULE_CONTRACT))}")
                continue
            if target_folder == MODULE:
                offences.append(f"{path}:{number}: includes \"{target}\" from the encoder module")
                continue
            own, other = rank_of(folder), rank_of(target_folder)
            if other is None:
                continue
            if other > own:
                offences.append(f"{path}:{number}: includes \"{target}\": {target_folder}/ is above {folder}/")
            elif other == own and target_folder != folder:
                offences.append(f"{path}:{number}: includes \"{target}\": {folder}/ and {target_folder}/ are peers")
    for group in circles(edges):
        links = []
        members = set(group)
        for unit in group:
            for target in sorted(edges.get(unit, ())):
                if target in members:
                    links.append(where[(unit, target)] + f" -> {target}")
        offences.append("include circle: " + ", ".join(links))
    for offence in offences:
        print(offence)
    if offences:
        print(f"layering: {len(offences)} offence(s); layers bottom to top: "
              + " < ".join("/".join(peers) for peers in LAYERS))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
