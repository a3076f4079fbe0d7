#!/usr/bin/env python3
"""Checks that every registered test carries the shared environment and a time limit.

Reads the listing `ctest --show-only=json-v1` gives for BUILD_DIR (or a saved listing) and fails
naming each test without QT_QPA_PLATFORM=offscreen, without the LeakSanitizer suppressions
SUPPRESSIONS, or without a time limit of at most MAX_TIMEOUT seconds.
Usage: check_test_properties.py SUPPRESSIONS (--ctest CTEST BUILD_DIR | --listing FILE)
"""

import json
import os
import subprocess
import sys

MAX_TIMEOUT = 600
SKIPPED = 77
# Set while this check lists the tests, so a listing that runs it again skips at once.
NESTED = "LUMAVOCE_LISTING_CHECK"


def listing(args):
    if args[0] == "--listing":
        with open(args[1], encoding="utf-8") as saved:
            return json.load(saved)
    ctest, build_dir = args[1], args[2]
    environment = dict(os.environ, **{NESTED: "1"})
    output = subprocess.run([ctest, "--test-dir", build_dir, "--show-only=json-v1"], env=environment,
                            check=True, capture_output=True, text=True).stdout
    return json.loads(output)


def missing(test, suppressions):
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    environment = properties.get("ENVIRONMENT", [])
    timeout = properties.get("TIMEOUT", 0)
    lacks = []
    if "QT_QPA_PLATFORM=offscreen" not in environment:
        lacks.append("QT_QPA_PLATFORM=offscreen")
    if "LSAN_OPTIONS=suppressions=" + suppressions not in environment:
        lacks.append("the LeakSanitizer suppressions")
    if not 0 < timeout <= MAX_TIMEOUT:
        lacks.append(f"a time limit of at most {MAX_TIMEOUT} s")
    return lacks


def main():
    if os.environ.get(NESTED):
        return SKIPPED
    suppressions, args = sys.argv[1], sys.argv[2:]
    # A test program that is not built yet stands in as "<target>_NOT_BUILT", which fails anyway.
    tests = [test for test in listing(args)["tests"] if not test["name"].endswith("_NOT_BUILT")]
    problems = [(test["name"], lacks) for test in tests if (lacks := missing(test, suppressions))]
    for name, lacks in problems:
        print(f"{name}: lacks {', '.join(lacks)}")
    print(f"{len(tests) - len(problems)} of {len(tests)} tests carry the environment and a time limit")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
