"""jieba.lcut(text, HMM=True) run N times on the text read from stdin or from the file given
second; the yardstick of bench_mandarin_segmenter's segment runs."""
import logging
import sys

import jieba

jieba.setLogLevel(logging.ERROR)
runs = int(sys.argv[1])
with open(sys.argv[2], encoding="utf-8") as source:
    text = source.read()
jieba.initialize()
words = 0
for _ in range(runs):
    words += len(jieba.lcut(text, HMM=True))
print(words, "words")
