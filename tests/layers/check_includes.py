#!/usr/bin/env python3
"""Checks that every #include "<folder>/..." under src/ follows the layer order.

The order is read from src/layers.txt (the file says how): a folder may include its own layer's
lower folders and every folder of a lower layer, never a folder of a higher layer nor a later one
of its own layer, except for the links the file records as kept on purpose.

Files are opened and looked at through the foundation's safe reads (no link followed, one hard
link, a size cap, the bytes read once): outside foundation/ and platform/ no file calls ::open,
::openat, ::stat, ::lstat, ::fstat or ::fstatat itself.

Usage: check_includes.py [--order LAYERS_FILE] SRC_DIR (the order is SRC_DIR/layers.txt unless
given).
"""

import argparse
import os
import re
import sys

LAYER_LINE = re.compile(r"^([a-z_]+)$")
FOLDER_LINE = re.compile(r"^\s+([a-z_]+(?:/[a-z_]+)*)$")
EXCEPTION_LINE = re.compile(r"^exception\s+([a-z_]+(?:/[a-z_]+)*)\s*->\s*([a-z_]+(?:/[a-z_]+)*)$")


class Order:
    """The layer order of src/layers.txt: the layers lowest first, the order of the folders inside
    a layer, and the links against the order kept on purpose."""

    def __init__(self, path):
        self.layers = []
        self.within = {}
        self.exceptions = set()
        with open(path, encoding="utf-8") as file:
            for number, line in enumerate(file, 1):
                line = line.split("#", 1)[0].rstrip()
                if not line:
                    continue
                layer, folder, exception = (LAYER_LINE.match(line), FOLDER_LINE.match(line),
                                            EXCEPTION_LINE.match(line))
                if exception:
                    self.exceptions.add(exception.groups())
                elif layer:
                    self.layers.append(layer.group(1))
                elif folder and self.layers and layer_of(folder.group(1)) == self.layers[-1]:
                    self.within.setdefault(self.layers[-1], []).append(folder.group(1))
                else:
                    raise ValueError(f"{path}:{number}: neither a layer, a folder of the layer above nor an exception: {line.strip()}")

    def position(self, folder):
        order = self.within.get(layer_of(folder), [])
        return order.index(folder) if folder in order else len(order)

    def allowed(self, source, target):
        if source == target or (source, target) in self.exceptions:
            return True
        source_layer, target_layer = layer_of(source), layer_of(target)
        if source_layer not in self.layers:
            return False
        if target_layer != source_layer:
            return self.layers.index(target_layer) < self.layers.index(source_layer)
        if self.position(target) < self.position(source):
            return True
        # Two folders that are not listed yet may use each other.
        return self.position(target) == self.position(source) == len(self.within.get(source_layer, []))


SYSTEM_FILE_CALL = re.compile(r"(?<![\w:>.])::(open|openat|stat|lstat|fstat|fstatat)\s*\(")
SYSTEM_FILE_LAYERS = {"foundation", "platform"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+(?:/[a-z_]+)*)/[^/"]+"', re.MULTILINE)


def layer_of(folder):
    return folder.split("/")[0]


def main():
    arguments = argparse.ArgumentParser(description="Checks the includes under SRC_DIR against the layer order.")
    arguments.add_argument("--order", help="the layer order (default: SRC_DIR/layers.txt)")
    arguments.add_argument("src")
    options = arguments.parse_args()
    src = os.path.abspath(options.src)
    order = Order(options.order or os.path.join(src, "layers.txt"))
    problems = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            folder = os.path.relpath(root, src)
            with open(path, encoding="utf-8") as file:
                text = file.read()
            for included in INCLUDE.findall(text):
                if layer_of(included) not in order.layers:
                    continue  # a third-party header
                if not order.allowed(folder, included):
                    problems.append(f"{os.path.relpath(path, src)}: includes {included}/, which {folder}/ may not use")
            if folder.split(os.sep)[0] not in SYSTEM_FILE_LAYERS:
                for call in sorted(set(SYSTEM_FILE_CALL.findall(text))):
                    problems.append(f"{os.path.relpath(path, src)}: calls ::{call} itself; use the foundation's safe reads")
    for problem in sorted(problems):
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
