#!/usr/bin/env python3
"""Writes espeak_symbols.json: for each lexical locale, the phoneme symbols Debian's espeak-ng
gives for the words of the locale's test sentence (numbers as their words), after the front
end's rewrites, plus the space and the punctuation tokens the voice reads. The end-to-end test uses each set
as its test lexicon's allowed symbols.

Run again after changing a sentence: python3 collect_espeak_symbols.py
"""
import json
import os
import subprocess
import unicodedata

# locale: (espeak-ng voice, model kind, the sentence's words as the tokenizer speaks them)
SENTENCES = {
    "es-ES": ("es", "kokoro", "tengo tres gatos"),
    "fr-FR": ("fr", "kokoro", "j ai trois chats"),
    "it-IT": ("it", "kokoro", "ho tre gatti"),
    "pt-BR": ("pt-br", "kokoro", "tenho três gatos"),
    "hi-IN": ("hi", "kokoro", "मेरे पास तीन किताबें हैं"),
    "nl-NL": ("nl", "piper", "ik heb drie katten"),
    "de-DE": ("de", "piper", "ich habe drei katzen"),
    "uk-UA": ("uk", "piper", "у мене три коти"),
}

KOKORO = [("t\u0361\u0283", "ʧ"), ("d\u0361\u0292", "ʤ"), ("tʃ", "ʧ"), ("dʒ", "ʤ"),
          ("t\u0361s", "ʦ"), ("d\u0361z", "ʣ"), ("g", "ɡ"), ("ɫ", "l")]
HINDI = [("a\u0308", "a"), ("\u032a", ""), ("\u031a", ""), ("ɦ", "h"), ("ʱ", "ʰ"), ("ɓ", "b")]
UKRAINIAN = [("u\u032f", "w"), ("i\u032f", "j"), ("\u032a", "")]


def rewritten(phonemes, locale, kind):
    text = unicodedata.normalize("NFD", phonemes).replace("g", "ɡ")
    rules = []
    if kind == "kokoro":
        rules += KOKORO + (HINDI if locale == "hi-IN" else [])
    if locale == "uk-UA":
        rules += UKRAINIAN
    for source, target in rules:
        text = text.replace(source, target)
    return text


def main():
    symbols = {}
    for locale, (voice, kind, words) in SENTENCES.items():
        # Kokoro voices have no apostrophe: the front end reads it as a quotation mark.
        found = set(" .,!?:;\"" if kind == "kokoro" else " .,!?:;'\"")
        # espeak-ng marks a lone word's stress as primary or secondary depending on how it is
        # called: allow both.
        found |= set("ˈˌ")
        for word in words.split():
            out = subprocess.run(["espeak-ng", "-q", "--ipa", "-v", voice, word],
                                 capture_output=True, text=True, check=True).stdout.strip()
            found |= set(rewritten(out, locale, kind))
        symbols[locale] = "".join(sorted(found))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "espeak_symbols.json")
    with open(path, "w", encoding="utf-8") as out:
        json.dump(symbols, out, ensure_ascii=False, indent=1, sort_keys=True)
        out.write("\n")


if __name__ == "__main__":
    main()
