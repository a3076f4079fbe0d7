"""The words the English fallback spellers learn from and are judged on, shared by the training
script (train_fallback.py) and the held-out word list the tests read (held_out_words.py).

Every lexicon word whose letters are graphemes of the model and whose pronunciation uses only the
dialect's inventory, folded to lower case (the first pronunciation met wins, gold before silver),
then shuffled with the fixed seed; the first 3 % are held out and never trained on.
"""

import json
import random

US_INVENTORY = "AIOWYbdfhijklmnpstuvwzæðŋɑɔəɛɜɡɪɹɾʃʊʌʒʤʧˈˌθᵊᵻʔ"
GB_INVENTORY = "AIQWYabdfhijklmnpstuvwzðŋɑɒɔəɛɜɡɪɹʃʊʌʒʤʧˈˌːθᵊ"
GRAPHEMES = "'-." + "ABCDEFGHIJKLMNOPQRSTUVWXYZ" + "abcdefghijklmnopqrstuvwxyz"
POSITIONS = 64
SEED = 20261217
HELD_OUT = 0.03


def inventory_of(dialect):
    return US_INVENTORY if dialect == "us" else GB_INVENTORY


def load_words(gold, silver, inventory):
    words = {}
    for path in (gold, silver):
        with open(path, encoding="utf-8") as file:
            for word, value in json.load(file).items():
                phonemes = value if isinstance(value, str) else value.get("DEFAULT")
                if not phonemes or len(word) > POSITIONS - 2 or len(phonemes) > POSITIONS - 3:
                    continue
                if all(c in GRAPHEMES for c in word) and all(c in inventory for c in phonemes):
                    words.setdefault(word.lower(), phonemes)
    return sorted(words.items())


def split_words(pairs):
    """Seeds the process's random generator, shuffles `pairs` in place and returns (held out,
    training). The training script goes on drawing from the same generator, so the order of these
    calls is part of what makes a run repeatable."""
    random.seed(SEED)
    random.shuffle(pairs)
    held = max(1, int(len(pairs) * HELD_OUT))
    return pairs[:held], pairs[held:]
