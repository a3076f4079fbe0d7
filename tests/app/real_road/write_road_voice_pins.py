#!/usr/bin/python3
"""Writes the C++ source of the pins the real-road test's program links in place of the shipped
ones (src/speech/inference/kokoro_shipped_pins.cpp): the generated tone model as "model.onnx" and
the real "bf_emma" style table, each with its size and SHA-256. Only the test's own program uses
them; nothing is installed.

Usage: write_road_voice_pins.py TONE_MODEL BF_EMMA_BIN OUT_CPP
"""
import hashlib
import os
import sys


def pin(path):
    with open(path, "rb") as file:
        data = file.read()
    return len(data), hashlib.sha256(data).hexdigest()


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    model_bytes, model_digest = pin(sys.argv[1])
    voice_bytes, voice_digest = pin(sys.argv[2])
    source = f"""// Written by tests/app/real_road/write_road_voice_pins.py for the real-road test's program;
// do not edit. The model is the generated tone voice (tests/fixtures/make_onnx_fixtures.py).

#include "speech/inference/kokoro_assets.h"

namespace lumavoce {{

KokoroAssetPins KokoroAssetPins::shipped()
{{
    KokoroAssetPins pins;
    pins.assets.insert(QStringLiteral("model.onnx"), {{{model_bytes}, QStringLiteral("{model_digest}"), false}});
    pins.assets.insert(QStringLiteral("bf_emma.bin"), {{{voice_bytes}, QStringLiteral("{voice_digest}"), true}});
    pins.builtInVoices.insert(QStringLiteral("bf_emma"), QStringLiteral("bf_emma.bin"));
    return pins;
}}

}} // namespace lumavoce
"""
    out = sys.argv[3]
    os.makedirs(os.path.dirname(out), exist_ok=True)
    old = None
    if os.path.exists(out):
        with open(out, encoding="utf-8") as file:
            old = file.read()
    if old != source:
        with open(out, "w", encoding="utf-8") as file:
            file.write(source)
    return 0


if __name__ == "__main__":
    sys.exit(main())
