#!/usr/bin/env python3
"""Checks that every #include "<folder>/..." under src/ follows the layer order.

The layers run upward: a folder may include its own layer's lower folders and every folder of a
lower layer, never a folder of a higher layer. Within a layer, the folders listed below are in
their order: a folder may include the ones listed before it. A folder that is not listed (a new
one) stands above every listed folder of its layer.

Files are opened and looked at through the foundation's safe reads (no link followed, one hard
link, a size cap, the bytes read once): outside foundation/ and platform/ no file calls ::open,
::openat, ::stat, ::lstat, ::fstat or ::fstatat itself. Usage: check_includes.py SRC_DIR
"""

import os
import re
import sys

LAYERS = [
    "foundation", "platform", "documents", "planning", "speech", "pronunciation",
    "playback", "packs", "reader", "library", "services", "views", "app",
]

# The order of the folders inside a layer, lowest first ("documents" is the layer's own target).
WITHIN = {
    "platform": ["platform/crypto", "platform/text", "platform/xml", "platform/zlib",
                 "platform/language", "platform/pdf", "platform/onnx", "platform/synth"],
    "documents": ["documents", "documents/colors", "documents/language", "documents/epub/model",
                  "documents/epub/xml", "documents/epub/zip", "documents/epub/package",
                  "documents/epub/xhtml", "documents/epub", "documents/pdf", "documents/extraction"],
    "planning": ["planning/model", "planning/text", "planning/math", "planning/dialogue",
                 "planning/narration", "planning/furniture", "planning/segments", "planning/roles",
                 "planning/validation", "planning/builder"],
    "speech": ["speech/engine", "speech/inference", "speech/optional", "speech/kokoro",
               "speech/english", "speech/piper", "speech/pack", "speech/mandarin", "speech/system",
               "speech/factory"],
    "packs": ["packs/manifest"],
    # The wiring (real services and the adapters the screens see), then the shell: the files
    # directly in src/app/, the top of everything.
    "app": ["app/wiring", "app"],
}

# Links against the order, on purpose: (including folder, included folder).
EXCEPTIONS = {
    ("foundation", "platform/crypto"),
    ("speech/optional", "packs/manifest"),
}

SYSTEM_FILE_CALL = re.compile(r"(?<![\w:>.])::(open|openat|stat|lstat|fstat|fstatat)\s*\(")
SYSTEM_FILE_LAYERS = {"foundation", "platform"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+(?:/[a-z_]+)*)/[^/"]+"', re.MULTILINE)


def layer_of(folder):
    return folder.split("/")[0]


def position(folder):
    order = WITHIN.get(layer_of(folder), [])
    return order.index(folder) if folder in order else len(order)


def allowed(source, target):
    if source == target or (source, target) in EXCEPTIONS:
        return True
    source_layer, target_layer = layer_of(source), layer_of(target)
    if source_layer not in LAYERS:
        return False
    if target_layer != source_layer:
        return LAYERS.index(target_layer) < LAYERS.index(source_layer)
    if position(target) < position(source):
        return True
    # Two folders that are not listed yet may use each other.
    return position(target) == position(source) == len(WITHIN.get(source_layer, []))


def main():
    src = os.path.abspath(sys.argv[1])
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
                if layer_of(included) not in LAYERS:
                    continue  # a third-party header
                if not allowed(folder, included):
                    problems.append(f"{os.path.relpath(path, src)}: includes {included}/, which {folder}/ may not use")
            if folder.split(os.sep)[0] not in SYSTEM_FILE_LAYERS:
                for call in sorted(set(SYSTEM_FILE_CALL.findall(text))):
                    problems.append(f"{os.path.relpath(path, src)}: calls ::{call} itself; use the foundation's safe reads")
    for problem in sorted(problems):
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
