#!/usr/bin/env python3
"""Writes the English pronunciation dictionaries of the neural reader.

us_gold.json / us_silver.json: the first pronunciation of each CMUdict word, mapped from ARPAbet
to the American phoneme inventory. gb_gold.json / gb_silver.json: the same words read by
espeak-ng's "en-gb" voice one word per call, mapped to the British inventory. Gold holds the
words the system word list of the dialect knows (ignoring letter case) and a hand-kept table;
silver the other words. A word whose mapped pronunciation keeps a symbol outside the inventory is
dropped and counted, never guessed. Output is sorted and byte-stable.

Usage: make_english_lexicons.py CMUDICT_INDEX_JS AMERICAN_WORDS BRITISH_WORDS OUT_DIR [--timings]
       make_english_lexicons.py --espeak-words CMUDICT_INDEX_JS WORDS_FILE
The second form writes the words the espeak-ng stage reads, one clause each, for comparing that
stage with the espeak-ng command.
"""

import ctypes
import ctypes.util
import json
import os
import re
import sys
import time
import unicodedata

US_INVENTORY = "AIOWYbdfhijklmnpstuvwzæðŋɑɔəɛɜɡɪɹɾʃʊʌʒʤʧˈˌθᵊᵻʔ"
GB_INVENTORY = "AIQWYabdfhijklmnpstuvwzðŋɑɒɔəɛɜɡɪɹʃʊʌʒʤʧˈˌːθᵊ"
VOWELS = "AIOQWYaiuæɑɒɔəɛɜɪʊʌᵻ"
STRESS = "ˈˌ"
MAXIMUM_WORDS = 150000

# ARPAbet to the American inventory; AH and ER depend on stress and are handled apart.
ARPABET = {
    "AA": "ɑ", "AE": "æ", "AO": "ɔ", "AW": "W", "AY": "I", "EH": "ɛ", "EY": "A", "IH": "ɪ",
    "IY": "i", "OW": "O", "OY": "Y", "UH": "ʊ", "UW": "u",
    "B": "b", "CH": "ʧ", "D": "d", "DH": "ð", "F": "f", "G": "ɡ", "HH": "h", "JH": "ʤ", "K": "k",
    "L": "l", "M": "m", "N": "n", "NG": "ŋ", "P": "p", "R": "ɹ", "S": "s", "SH": "ʃ", "T": "t",
    "TH": "θ", "V": "v", "W": "w", "Y": "j", "Z": "z", "ZH": "ʒ",
}
ARPABET_VOWELS = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER", "EY", "IH", "IY", "OW", "OY", "UH", "UW"}

# espeak-ng's IPA to the British inventory, longest sequences first.
GB_SEQUENCES = [("eɪ", "A"), ("aɪ", "I"), ("əʊ", "Q"), ("aʊ", "W"), ("ɔɪ", "Y"), ("eə", "ɛː"),
                ("tʃ", "ʧ"), ("dʒ", "ʤ"), ("ɐ", "ə"), ("r", "ɹ"), ("g", "ɡ")]

WORD = re.compile(r"^[A-Za-z'-]+$")
ENTRY = re.compile(r'^\s*"((?:[^"\\]|\\.)*)":\s*"([A-Z0-9 ]+)",?\s*$')

# Heteronyms: which CMUdict pronunciation (1 = first) is which use, and the British readings.
HETERONYMS = {
    "record": ({"NOUN": 2, "VERB": 1}, {"NOUN": "ɹˈɛkɔːd", "VERB": "ɹɪkˈɔːd"}),
    "present": ({"NOUN": 1, "ADJ": 1, "VERB": 2}, {"NOUN": "pɹˈɛzənt", "ADJ": "pɹˈɛzənt", "VERB": "pɹɪzˈɛnt"}),
    "object": ({"NOUN": 1, "VERB": 2}, {"NOUN": "ˈɒbʤɛkt", "VERB": "əbʤˈɛkt"}),
    "permit": ({"NOUN": 2, "VERB": 1}, {"NOUN": "pˈɜːmɪt", "VERB": "pəmˈɪt"}),
    "project": ({"NOUN": 1, "VERB": 2}, {"NOUN": "pɹˈɒʤɛkt", "VERB": "pɹəʤˈɛkt"}),
    "content": ({"NOUN": 1, "ADJ": 2}, {"NOUN": "kˈɒntɛnt", "ADJ": "kəntˈɛnt"}),
    "contract": ({"NOUN": 1, "VERB": 2}, {"NOUN": "kˈɒntɹakt", "VERB": "kəntɹˈakt"}),
    "minute": ({"NOUN": 1, "ADJ": 2}, {"NOUN": "mˈɪnɪt", "ADJ": "mInjˈuːt"}),
    "refuse": ({"NOUN": 2, "VERB": 1}, {"NOUN": "ɹˈɛfjuːs", "VERB": "ɹɪfjˈuːz"}),
    "close": ({"VERB": 2, "ADJ": 1}, {"VERB": "klˈQz", "ADJ": "klˈQs"}),
}

# American readings of number words CMUdict lacks (the British ones come from espeak-ng).
US_EXTRA = {"quadrillion": "kwɑdɹˈɪljən", "quintillion": "kwɪntˈɪljən"}

# Words the number, currency and symbol readers look up: always gold.
READER_WORDS = [
    "and", "at", "cent", "cents", "dollar", "dollars", "dot", "euro", "euros", "minus", "pence",
    "percent", "plus", "point", "pound", "pounds", "slash", "hundred", "thousand", "million",
    "billion", "trillion", "quadrillion", "quintillion", "zero", "oh",
]


def parse_cmudict(path):
    """The first pronunciation of each word, and every alternate by number."""
    words = {}
    alternates = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            match = ENTRY.match(line)
            if not match:
                continue
            key = json.loads('"' + match.group(1) + '"')
            phones = match.group(2).split()
            alternate = re.match(r"^(.*)\((\d+)\)$", key)
            if alternate:
                alternates.setdefault(alternate.group(1), {})[int(alternate.group(2))] = phones
            else:
                words[key] = phones
                alternates.setdefault(key, {})[1] = phones
    return words, alternates


def map_arpabet(phones):
    symbols = []
    parsed = []
    for phone in phones:
        base = phone.rstrip("012")
        stress = phone[len(base):]
        parsed.append((base, stress))
    for index, (base, stress) in enumerate(parsed):
        mark = {"1": "ˈ", "2": "ˌ"}.get(stress, "")
        if base == "AH":
            symbols.append(mark + ("ʌ" if stress in ("1", "2") else "ə"))
        elif base == "ER":
            symbols.append(mark + ("ɜɹ" if stress in ("1", "2") else "əɹ"))
        elif base == "T" and 0 < index < len(parsed) - 1 and parsed[index - 1][0] in ARPABET_VOWELS \
                and parsed[index + 1][0] in ARPABET_VOWELS and parsed[index + 1][1] == "0":
            symbols.append("ɾ")
        elif base in ARPABET:
            symbols.append(mark + ARPABET[base])
        else:
            return None
    return "".join(symbols)


def restress(phonemes):
    """Moves each stress mark to just before the first vowel after it."""
    keyed = []
    for index, character in enumerate(phonemes):
        key = float(index)
        if character in STRESS:
            for later in range(index + 1, len(phonemes)):
                if phonemes[later] in VOWELS:
                    key = later - 0.5
                    break
        keyed.append((key, index))
    keyed.sort(key=lambda pair: pair[0])
    return "".join(phonemes[index] for _, index in keyed)


def map_espeak(ipa):
    text = unicodedata.normalize("NFC", ipa.strip())
    for source, target in GB_SEQUENCES:
        text = text.replace(source, target)
    return restress(text)


def within(phonemes, inventory):
    return bool(phonemes) and len(phonemes.encode("utf-8")) <= 256 and all(c in inventory for c in phonemes)


class _Voice(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("languages", ctypes.c_char_p), ("identifier", ctypes.c_char_p),
                ("gender", ctypes.c_ubyte), ("age", ctypes.c_ubyte), ("variant", ctypes.c_ubyte),
                ("xx1", ctypes.c_ubyte), ("score", ctypes.c_int), ("spare", ctypes.c_void_p)]


class Espeak:
    """espeak-ng's text-to-phonemes call, one word per call, IPA output."""

    def __init__(self):
        name = ctypes.util.find_library("espeak-ng") or "libespeak-ng.so.1"
        self.library = ctypes.CDLL(name)
        self.library.espeak_Initialize.restype = ctypes.c_int
        self.library.espeak_Initialize.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
        self.library.espeak_SetVoiceByProperties.argtypes = [ctypes.POINTER(_Voice)]
        self.library.espeak_TextToPhonemes.restype = ctypes.c_char_p
        self.library.espeak_TextToPhonemes.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_int, ctypes.c_int]
        # AUDIO_OUTPUT_SYNCHRONOUS; no data path: the installed data.
        if self.library.espeak_Initialize(2, 0, None, 0) <= 0:
            raise RuntimeError("espeak-ng could not be initialised")
        # Chosen by language, as the speech service does: the name "en-gb" is no voice name here.
        voice = _Voice(languages=b"en-gb")
        if self.library.espeak_SetVoiceByProperties(ctypes.byref(voice)) != 0:
            raise RuntimeError('espeak-ng has no voice for "en-gb"')

    def phonemize(self, word):
        data = ctypes.create_string_buffer(word.encode("utf-8"))
        pointer = ctypes.c_void_p(ctypes.addressof(data))
        pieces = []
        # espeakCHARS_UTF8 = 1; espeakPHONEMES_IPA = 2. Each call gives one clause.
        while pointer.value:
            result = self.library.espeak_TextToPhonemes(ctypes.byref(pointer), 1, 2)
            if result:
                pieces.append(result.decode("utf-8"))
        return " ".join(piece for piece in pieces if piece.strip())


def write_json(path, entries):
    text = json.dumps(entries, ensure_ascii=False, sort_keys=True, separators=(",", ":"), indent=0)
    data = (text + "\n").encode("utf-8")
    temporary = path + ".tmp"
    with open(temporary, "wb") as file:
        file.write(data)
    os.replace(temporary, path)


def split(entries, known, hand, name, counts):
    gold = {word: value for word, value in entries.items() if word.lower() in known}
    silver = {word: value for word, value in entries.items() if word.lower() not in known}
    for word, value in hand.items():
        gold[word] = value
        silver.pop(word, None)
    for table, part in ((gold, "gold"), (silver, "silver")):
        if not 1 <= len(table) <= MAXIMUM_WORDS:
            raise SystemExit(f"{name}_{part}: {len(table)} words, outside 1...{MAXIMUM_WORDS}")
        counts[f"{name}_{part}"] = len(table)
    return gold, silver


def read_words(path):
    with open(path, encoding="utf-8") as file:
        return {line.strip().lower() for line in file if line.strip()}


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if "--espeak-words" in sys.argv:
        words, _ = parse_cmudict(args[0])
        with open(args[1], "w", encoding="utf-8") as file:
            file.writelines(word + ".\n" for word in sorted(words) if WORD.match(word))
        return
    if len(args) != 4:
        raise SystemExit(__doc__)
    cmudict, american, british, out = args
    timings = "--timings" in sys.argv
    os.makedirs(out, exist_ok=True)
    stages = {}
    counts = {}

    started = time.monotonic()
    words, alternates = parse_cmudict(cmudict)
    usable = sorted(word for word in words if WORD.match(word))
    counts["cmudict words"] = len(words)
    counts["dropped: not lexicon characters"] = len(words) - len(usable)
    us = {}
    dropped = 0
    for word in usable:
        phonemes = map_arpabet(words[word])
        if phonemes is None or not within(phonemes, US_INVENTORY):
            dropped += 1
            continue
        us[word] = phonemes
    counts["us dropped: outside inventory"] = dropped
    stages["cmudict mapping"] = time.monotonic() - started

    started = time.monotonic()
    espeak = Espeak()
    gb = {}
    dropped = 0
    for word in usable:
        phonemes = map_espeak(espeak.phonemize(word))
        if not within(phonemes, GB_INVENTORY):
            dropped += 1
            continue
        gb[word] = phonemes
    counts["gb dropped: outside inventory"] = dropped
    letters = {}
    for code in range(ord("A"), ord("Z") + 1):
        letter = chr(code)
        letters[letter] = map_espeak(espeak.phonemize(letter))
    used_gb = map_espeak(espeak.phonemize("used"))
    gb_extra = {word: map_espeak(espeak.phonemize(word)) for word in READER_WORDS if word not in gb}
    stages["espeak-ng calls"] = time.monotonic() - started

    started = time.monotonic()
    us_hand = {}
    gb_hand = {}
    for code in range(ord("A"), ord("Z") + 1):
        letter = chr(code)
        first = words.get(letter.lower() + ".") or words.get(letter.lower())
        us_hand[letter] = map_arpabet(first)
        gb_hand[letter] = letters[letter]
    us_hand["a"] = "ə"
    gb_hand["a"] = "ə"
    for word in ("am", "to"):
        us_hand[word] = us[word]
        gb_hand[word] = gb[word]
    us_used = alternates["used"]
    # "used to" keeps the voiceless ending.
    us_hand["used"] = {"VBD": map_arpabet(us_used[1]), "DEFAULT": re.sub("zd$", "st", map_arpabet(us_used[1]))}
    gb_hand["used"] = {"VBD": used_gb, "DEFAULT": re.sub("zd$", "st", used_gb)}
    for word, (us_choice, gb_tags) in HETERONYMS.items():
        known = alternates.get(word, {})
        us_tags = {tag: map_arpabet(known.get(index, known[1])) for tag, index in us_choice.items()}
        us_tags["DEFAULT"] = us[word]
        us_hand[word] = us_tags
        gb_hand[word] = dict(gb_tags, DEFAULT=gb[word])
    for word in READER_WORDS:
        us_hand[word] = us.get(word) or US_EXTRA[word]
        gb_hand[word] = gb.get(word) or gb_extra[word]
    for hand, inventory in ((us_hand, US_INVENTORY), (gb_hand, GB_INVENTORY)):
        for word, value in hand.items():
            values = value.values() if isinstance(value, dict) else [value]
            if not all(within(v, inventory) for v in values):
                raise SystemExit(f"hand-kept entry {word!r} leaves its inventory: {value!r}")

    us_gold, us_silver = split(us, read_words(american), us_hand, "us", counts)
    gb_gold, gb_silver = split(gb, read_words(british), gb_hand, "gb", counts)
    for name, table in (("us_gold", us_gold), ("us_silver", us_silver), ("gb_gold", gb_gold),
                        ("gb_silver", gb_silver)):
        write_json(os.path.join(out, name + ".json"), table)
    stages["writing"] = time.monotonic() - started

    for name, count in counts.items():
        print(f"english lexicons: {name}: {count}")
    if timings:
        for name, seconds in stages.items():
            print(f"english lexicons: stage {name}: {seconds:.2f} s")


if __name__ == "__main__":
    main()
