"""Builds the Mandarin pack's segmenter resource, "mandarin-book-native-v2.json", and its pins.

Sources (only their data tables are read; nothing is imported or unpickled):
- jieba 0.42.1 (Debian python3-jieba): word frequencies from dict.txt, and the hidden-Markov-model
  start, transition and emission tables from finalseg/prob_*.py, read as Python literals.
- go-pinyin 0.19.0 (Debian golang-github-mozillazg-go-pinyin-dev): each character's first reading
  from pinyin_dict.go.
- @pinyin-pro/data 1.3.1 (npm): phrase readings from json/modern.json, kept for the dictionary
  words of two or more characters whose reading differs from their characters' first readings.

Readings become tone-numbered syllables ("zhong1"; "ü" written "v"; no mark is tone 5). An entry
with a syllable the program cannot read is dropped and counted. The output is sorted and
byte-stable.

The licences of the three sources are written beside the output under "Notices/", for the
Mandarin pack's assembly to take with the file.

Usage: make_mandarin_resource.py <jieba folder> <jieba copyright> <pinyin_dict.go> <go-pinyin copyright>
                                 <pinyin-pro folder> <output json> <pins source>
"""
import ast
import hashlib
import json
import os
import re
import sys
import unicodedata

IDENTITY = "misaki-0.9.4-book-v2-jieba-0.42.1-pypinyin-0.55.0"
MAXIMUM_KEY_LENGTH = 128

# The toneless syllables the program has templates for (ü written v).
WHOLE_SYLLABLES = (
    "a ai an ang ao e ei en eng er o ou ê ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun "
    "wa wai wan wang wei wen weng wo wong wu m n ng hm hng").split()
FINALS_BY_INITIAL = {
    "b": "a ai an ang ao ei en eng i ian iang iao ie in ing o ong u",
    "p": "a ai an ang ao ei en eng i ian iao ie in ing o ou u",
    "m": "a ai an ang ao e ei en eng i ian iao ie in ing iu o ou u",
    "f": "a an ang ei en eng iao o ou u",
    "d": "a ai an ang ao e ei en eng i ia ian iao ie in ing iu ong ou u uan ui un uo",
    "t": "a ai an ang ao e ei eng i ian iao ie ing ong ou u uan ui un uo",
    "n": "a ai an ang ao e ei en eng i ia ian iang iao ie in ing iu ong ou u uan un uo v ve",
    "l": "a ai an ang ao e ei en eng i ia ian iang iao ie in ing iu o ong ou u uan un uo v ve",
    "g": "a ai an ang ao e ei en eng ong ou u ua uai uan uang ui un uo",
    "k": "a ai an ang ao e ei en eng ong ou u ua uai uan uang ui un uo",
    "h": "a ai an ang ao e ei en eng ong ou u ua uai uan uang ui un uo",
    "j": "i ia ian iang iao ie in ing iong iu u uan ue un",
    "q": "i ia ian iang iao ie in ing iong iu u uan ue un",
    "x": "i ia ian iang iao ie in ing iong iu u uan ue un",
    "zh": "a ai an ang ao e ei en eng i ong ou u ua uai uan uang ui un uo",
    "ch": "a ai an ang ao e en eng i ong ou u ua uai uan uang ui un uo",
    "sh": "a ai an ang ao e ei en eng i ou u ua uai uan uang ui un uo",
    "r": "an ang ao e en eng i ong ou u ua uan ui un uo",
    "z": "a ai an ang ao e ei en eng i ong ou u uan ui un uo",
    "c": "a ai an ang ao e ei en eng i ong ou u uan ui un uo",
    "s": "a ai an ang ao e en eng i ong ou u uan ui un uo",
}
SYLLABLES = set(WHOLE_SYLLABLES) | {
    initial + final for initial, finals in FINALS_BY_INITIAL.items() for final in finals.split()}

TONE_MARKS = {"\u0304": "1", "\u0301": "2", "\u030C": "3", "\u0300": "4"}


def is_han(scalar):
    code = ord(scalar)
    return (0x3400 <= code <= 0x9FFF or 0xF900 <= code <= 0xFAFF or 0x20000 <= code <= 0x323AF
            or code == 0x3007)


def all_han(text):
    return 0 < len(text) <= MAXIMUM_KEY_LENGTH and all(is_han(c) for c in text)


def numbered(marked):
    """A tone-marked syllable ("lǜ") as a tone-numbered one ("lv4")."""
    decomposed = unicodedata.normalize("NFD", marked.strip())
    tone = "5"
    kept = []
    for c in decomposed:
        if c in TONE_MARKS:
            tone = TONE_MARKS[c]
        else:
            kept.append(c)
    base = unicodedata.normalize("NFC", "".join(kept)).replace("ü", "v")
    return base + tone


def readable(syllable):
    return len(syllable) >= 2 and syllable[-1] in "12345" and syllable[:-1] in SYLLABLES


def python_literal(path, name="P"):
    """The value assigned to `name` in a Python file, read as a literal (never executed)."""
    with open(path, encoding="utf-8") as source:
        tree = ast.parse(source.read(), path)
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(isinstance(t, ast.Name) and t.id == name for t in node.targets):
            return ast.literal_eval(node.value)
    raise SystemExit(f"{path}: no {name} = ... table")


def read_frequencies(jieba):
    """Every all-Han word of at most 128 characters with its count, and the whole dictionary's
    total as the segmenter sums it (every line, later lines replacing earlier words)."""
    frequencies = {}
    total = 0
    with open(os.path.join(jieba, "dict.txt"), encoding="utf-8") as dictionary:
        for line in dictionary:
            line = line.strip()
            if not line:
                continue
            word, count = line.split(" ")[:2]
            count = int(count)
            total += count
            if all_han(word):
                frequencies[word] = count
    return {w: c for w, c in frequencies.items() if c >= 1}, total


def read_characters(go_dict, dropped):
    characters = {}
    pattern = re.compile(r'^\s*0x([0-9A-Fa-f]+):\s*"([^"]*)",', re.M)
    with open(go_dict, encoding="utf-8") as source:
        for code, readings in pattern.findall(source.read()):
            scalar = chr(int(code, 16))
            if not is_han(scalar) or not readings:
                continue
            syllable = numbered(readings.split(",")[0])
            if not readable(syllable):
                dropped["characters"] += 1
                continue
            characters[scalar] = syllable
    return characters


def read_phrases(modern, frequencies, characters, dropped):
    with open(modern, encoding="utf-8") as source:
        table = json.load(source)
    phrases = {}
    for word in frequencies:
        # A single character is read by its first reading (the characters table); only words of
        # two or more characters carry readings of their own.
        entry = table.get(word) if len(word) > 1 else None
        if not entry:
            continue
        syllables = [numbered(s) for s in entry[0].split()]
        if len(syllables) != len(word):
            continue
        if not all(readable(s) for s in syllables):
            dropped["phrases"] += 1
            continue
        if syllables != [characters.get(c) for c in word]:
            phrases[word] = syllables
    return phrases


def log_probability_table(jieba):
    folder = os.path.join(jieba, "finalseg")
    start = python_literal(os.path.join(folder, "prob_start.py"))
    transition = python_literal(os.path.join(folder, "prob_trans.py"))
    emission = python_literal(os.path.join(folder, "prob_emit.py"))
    return start, transition, emission


def write_pins_source(path, size, digest):
    text = f"""// Written by resources/mandarin/make_mandarin_resource.py: the size and SHA-256 of the generated
// "mandarin-book-native-v2.json" a Mandarin pack carries.

#include "speech/mandarin/mandarin_installed_assets.h"

namespace lumavoce {{

MandarinResourcePins MandarinResourcePins::shipped()
{{
    return {{{size}, QStringLiteral("{digest}")}};
}}

}} // namespace lumavoce
"""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # Rewritten only when it changes, so that the program is not rebuilt for nothing.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def write_notices(folder, jieba_copyright, go_copyright, pinyin_pro_package):
    os.makedirs(folder, exist_ok=True)
    for name, source in (("jieba-LICENSE.txt", jieba_copyright), ("go-pinyin-LICENSE.txt", go_copyright)):
        with open(source, encoding="utf-8") as text, open(os.path.join(folder, name), "w", encoding="utf-8") as out:
            out.write(text.read())
    with open(pinyin_pro_package, encoding="utf-8") as text:
        package = json.load(text)
    with open(os.path.join(folder, "pinyin-pro-data-NOTICE.txt"), "w", encoding="utf-8") as out:
        out.write(f"{package['name']} {package['version']}\n"
                  f"Source: {package.get('repository', {}).get('url', '')}\n\n"
                  f"Its package declares the licence \"{package.get('license', '')}\" and carries no licence file.\n"
                  "The phrase readings of mandarin-book-native-v2.json are taken from its json/modern.json.\n")


def main():
    jieba, jieba_copyright, go_dict, go_copyright, pinyin_pro, output, pins_source = sys.argv[1:8]
    modern = os.path.join(pinyin_pro, "modern.json")
    dropped = {"characters": 0, "phrases": 0}
    frequencies, total = read_frequencies(jieba)
    characters = read_characters(go_dict, dropped)
    phrases = read_phrases(modern, frequencies, characters, dropped)
    start, transition, emission = log_probability_table(jieba)
    document = {
        "schema": 2,
        "identity": IDENTITY,
        "totalFrequency": float(total),
        "frequencies": frequencies,
        "characters": characters,
        "phrases": phrases,
        "hmmStart": start,
        "hmmTransition": transition,
        "hmmEmission": emission,
    }
    data = json.dumps(document, ensure_ascii=False, sort_keys=True, separators=(",", ":")).encode("utf-8")
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "wb") as out:
        out.write(data)
    write_notices(os.path.join(os.path.dirname(output), "Notices"), jieba_copyright, go_copyright,
                  os.path.join(pinyin_pro, "package.json"))
    write_pins_source(pins_source, len(data), hashlib.sha256(data).hexdigest())
    print(f"mandarin resource: {len(frequencies)} words, {len(characters)} characters, {len(phrases)} phrases; "
          f"dropped {dropped['characters']} characters and {dropped['phrases']} phrases; {len(data)} bytes")


if __name__ == "__main__":
    main()
