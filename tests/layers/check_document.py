#!/usr/bin/env python3
"""Checks that a page describing the layers says what src/layers.txt says.

Its table (the rows after a header whose first cell starts with "layer") names the layers in the
file's order, each once, and its list of links kept on purpose (lines "- `A` → `B`...") holds
exactly the file's exceptions.

Usage: check_document.py LAYERS_FILE PAGE
"""

import re
import sys

from check_includes import Order

ROW = re.compile(r"^\|\s*([^|]*?)\s*\|")
EXCEPTION_ITEM = re.compile(r"^- `([a-z_]+(?:/[a-z_]+)*)` → `([a-z_]+(?:/[a-z_]+)*)`")


def table_layers(lines):
    layers, in_table = [], False
    for line in lines:
        row = ROW.match(line)
        if not row:
            if in_table:
                break
            continue
        cell = row.group(1)
        if cell.startswith("layer"):
            in_table = True
        elif in_table and not set(cell) <= set("-: "):
            layers.append(cell)
    return layers


def main():
    order = Order(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as file:
        lines = file.read().splitlines()
    problems = []
    layers = table_layers(lines)
    if layers != order.layers:
        problems.append(f"the table names the layers {', '.join(layers) or 'nowhere'}; "
                        f"the order is {', '.join(order.layers)}")
    listed = {match.groups() for match in map(EXCEPTION_ITEM.match, lines) if match}
    for source, target in sorted(order.exceptions - listed):
        problems.append(f"the link {source} → {target} kept on purpose is not listed")
    for source, target in sorted(listed - order.exceptions):
        problems.append(f"the link {source} → {target} is listed but the order does not keep it")
    for problem in problems:
        print(f"{sys.argv[2]}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
