#!/usr/bin/env python3
"""Writes the held-out words of one dialect's fallback speller: the words train_fallback.py set
aside from the same dictionaries and never trained on, with their dictionary pronunciations.

Usage: held_out_words.py us|gb GOLD_JSON SILVER_JSON OUT_JSON
Output: {"dialect": "us", "words": [[word, phonemes], ...]} in the held-out order.
"""

import json
import sys

from fallback_words import inventory_of, load_words, split_words


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("us", "gb"):
        print(__doc__, file=sys.stderr)
        return 2
    dialect, gold, silver, out = sys.argv[1:]
    held_out, _ = split_words(load_words(gold, silver, inventory_of(dialect)))
    with open(out, "w", encoding="utf-8") as file:
        json.dump({"dialect": dialect, "words": held_out}, file, ensure_ascii=False, indent=0)
        file.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
