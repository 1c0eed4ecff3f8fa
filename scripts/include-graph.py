#!/usr/bin/env python3
"""Prints the include graph of src/ between folders, then its cycles and the
arrows that point up the layers (or into the host's internals).

    scripts/include-graph.py [src-folder]

Exits 1 when there is a cycle or an upward arrow, so CI or a hook can run it.
"""
import re
import sys
from collections import defaultdict
from pathlib import Path

# Lower layers first. A folder includes from layers below its own, and from
# the folder that contains it (commands/ai from commands); never sideways.
LAYERS = {
    "common": 0,
    "storage": 1,
    "host": 2,
    "menu": 3,
    "commands": 3,
    "lib": 4,
    "host/gtk": 4,
    "host/tools": 4,
    "(top)": 5,
}
# What the layers above the host may see of it; the rest is its own business.
HOST_PUBLIC = {"host/app.h", "host/invocation.h", "host/menu_model.h"}
# Folders that may use more of the host than its public interface.
HOST_FRIENDS = {"host", "host/gtk", "host/tools", "lib", "(top)"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(relative: str) -> str:
    parent = str(Path(relative).parent)
    return "(top)" if parent == "." else parent


def layer(folder: str) -> int:
    """The layer of the folder, or of the nearest one above it that has one."""
    while folder not in LAYERS and "/" in folder:
        folder = folder.rsplit("/", 1)[0]
    return LAYERS.get(folder, 0)


def main() -> int:
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src")
    files = sorted(p for p in root.rglob("*") if p.suffix in {".h", ".cpp"})
    edges = defaultdict(list)  # (from folder, to folder) -> [(file, header)]
    for path in files:
        source = path.relative_to(root).as_posix()
        for line in path.read_text(errors="replace").splitlines():
            match = INCLUDE.match(line)
            if not match or not (root / match.group(1)).exists():
                continue
            header = match.group(1)
            a, b = folder_of(source), folder_of(header)
            if a != b:
                edges[(a, b)].append((source, header))

    print("include graph of src/ (folder -> folder: includes)")
    for (a, b), uses in sorted(edges.items()):
        print(f"  {a} -> {b}: {len(uses)}")

    graph = defaultdict(set)
    for a, b in edges:
        graph[a].add(b)
    cycles = strongly_connected(graph)
    print("cycles:" if cycles else "cycles: none")
    for group in cycles:
        print("  " + " <-> ".join(sorted(group)))
        for (a, b), uses in sorted(edges.items()):
            if a in group and b in group:
                for source, header in uses:
                    print(f"    {source} includes {header}")

    upward = []
    for (a, b), uses in sorted(edges.items()):
        for source, header in uses:
            if a.startswith(b + "/"):
                continue
            if layer(b) >= layer(a):
                upward.append(f"{source} includes {header} ({a} is not above {b})")
            elif b == "host" and a not in HOST_FRIENDS and header not in HOST_PUBLIC:
                upward.append(f"{source} includes {header} (host internals)")
    print("upward arrows:" if upward else "upward arrows: none")
    for line in upward:
        print("  " + line)
    return 1 if cycles or upward else 0


def strongly_connected(graph):
    """Tarjan's algorithm; returns the groups of more than one folder."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for next_node in graph.get(node, ()):
            if next_node not in index:
                visit(next_node)
                low[node] = min(low[node], low[next_node])
            elif next_node in on_stack:
                low[node] = min(low[node], index[next_node])
        if low[node] == index[node]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(group)

    for node in list(graph):
        if node not in index:
            visit(node)
    return groups


if __name__ == "__main__":
    sys.exit(main())
