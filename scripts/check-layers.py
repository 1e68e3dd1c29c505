#!/usr/bin/env python3
"""Checks that the source folders form layers: no file includes a header from a
folder above its own, the two front ends do not include each other, the encoder
module sees only the platform layer and the job contract, the libraries that one
layer wraps (FFmpeg, wxWidgets) are seen only there, directly or through a header
of ours, and no files include each other in a circle. Prints each offence as
file:line and exits 1.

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

# Libraries that only the layer wrapping them sees: their name, how their headers are
# included, and the folders (or single files) that may include them. A file elsewhere may
# include neither the library's headers nor a header of ours that brings them.
WRAPPED_LIBRARIES = [
    ("FFmpeg", re.compile(r"^lib(av|sw)[a-z]*/"), {"platform", MODULE}),
    # The window of the encoder module is a module of its own, the only part of it that shows one.
    ("wxWidgets", re.compile(r"^wx/"), {"gui", MODULE + "/ProgressWindow.cpp"}),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^">]+)[">]')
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


def library_includes_of(root, path):
    """(line, header, library) of each include of a wrapped library's header, in either form."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = ANY_INCLUDE.match(line)
            if not match:
                continue
            for library, pattern, _ in WRAPPED_LIBRARIES:
                if pattern.match(match.group(2)):
                    yield number, match.group(2), library


def may_include(path, library):
    for name, _, allowed in WRAPPED_LIBRARIES:
        if name == library:
            return path.split(os.sep)[0] in allowed or path.replace(os.sep, "/") in allowed
    return False


def allowed_text(library):
    for name, _, allowed in WRAPPED_LIBRARIES:
        if name == library:
            return " and ".join(a if a.endswith(SOURCE_SUFFIXES) else a + "/" for a in sorted(allowed))
    return ""


class LibraryReach:
    """What wrapped libraries each of our headers brings with it, through the headers it includes."""

    def __init__(self, root):
        self.root = root
        self.found = {}

    def brought_by(self, header):
        """{library: (header, chain)} for the first header of each library that header brings:
        chain is the list of our headers between, ending at the one that includes it."""
        if header in self.found:
            return self.found[header]
        self.found[header] = {}
        if not os.path.isfile(os.path.join(self.root, header)):
            return self.found[header]
        brought = {}
        for number, library_header, library in library_includes_of(self.root, header):
            brought.setdefault(library, (library_header, [f"{header}:{number}"]))
        for number, target in includes_of(self.root, header):
            for library, (library_header, chain) in self.brought_by(target).items():
                brought.setdefault(library, (library_header, [f"{header}:{number}"] + chain))
        self.found[header] = brought
        return brought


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
    reach = LibraryReach(root)
    for path in source_files(root):
        folder = path.split(os.sep)[0]
        for number, header, library in library_includes_of(root, path):
            if not may_include(path, library):
                offences.append(f"{path}:{number}: includes <{header}>: {library} headers belong to "
                                f"{allowed_text(library)}")
        for number, target in includes_of(root, path):
            for library, (header, chain) in sorted(reach.brought_by(target).items()):
                if not may_include(path, library):
                    offences.append(f"{path}:{number}: includes \"{target}\", which brings <{header}> "
                                    f"({' -> '.join(chain)}): {library} headers belong to "
                                    f"{allowed_text(library)}")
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
