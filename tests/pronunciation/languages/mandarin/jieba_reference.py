"""Cuts each text of a JSON list (stdin) with jieba.lcut(text, HMM=True); prints the JSON list of
word lists. The reference the segmenter's route and model must agree with."""
import json
import logging
import sys

import jieba

jieba.setLogLevel(logging.ERROR)
texts = json.load(sys.stdin)
json.dump([jieba.lcut(text, HMM=True) for text in texts], sys.stdout, ensure_ascii=False)
