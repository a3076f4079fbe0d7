#!/usr/bin/env python3
"""Trains the English fallback speller of one dialect and exports it for the neural reader.

The model follows the reader's contract: one encoder and one decoder layer of width 128 with one
attention head, a shared vocabulary of 63 ids (pad 0, start 1, end 2), 64 positions. The encoder
reads [1, graphemes..., 2]; the decoder starts from [1] and must answer 1 first, then the
phonemes, then 2. Encoder and decoder are exported as separate ONNX files (opset 17, IR 8) with
the names "input_ids" -> "encoder_hidden_states" and ("decoder_input_ids",
"encoder_hidden_states") -> "logits", dynamic only on the sequence axes.

Usage: train_fallback.py us|gb GOLD_JSON SILVER_JSON OUT_DIR [--epochs N] [--limit WORDS]
Prints its settings and, at the end, word accuracy and phoneme error rate on the held-out words.
"""

import argparse
import hashlib
import json
import math
import os
import random
import sys
import time

import torch
from torch import nn

from fallback_words import GB_INVENTORY, GRAPHEMES, POSITIONS, SEED, US_INVENTORY, load_words, split_words

PAD, START, END = 0, 1, 2
VOCAB = 63
WIDTH = 128
FEED_FORWARD = 1024  # keeps the files near 1.4 MB (encoder) and 1.7 MB (decoder)


def configuration(inventory):
    return {
        "bos_token_id": START, "d_model": WIDTH, "decoder_attention_heads": 1, "decoder_layers": 1,
        "decoder_start_token_id": START, "encoder_attention_heads": 1, "encoder_layers": 1,
        "eos_token_id": END, "grapheme_chars": "____" + GRAPHEMES, "max_position_embeddings": POSITIONS,
        "model_type": "bart", "pad_token_id": PAD, "phoneme_chars": "____" + inventory, "vocab_size": VOCAB,
    }


class Attention(nn.Module):
    """One-head scaled dot-product attention written out, so that the export stays plain."""

    def __init__(self):
        super().__init__()
        self.query = nn.Linear(WIDTH, WIDTH)
        self.key = nn.Linear(WIDTH, WIDTH)
        self.value = nn.Linear(WIDTH, WIDTH)
        self.out = nn.Linear(WIDTH, WIDTH)

    def forward(self, x, memory, bias):
        scores = self.query(x) @ self.key(memory).transpose(-1, -2) / math.sqrt(WIDTH)
        if bias is not None:
            scores = scores + bias
        return self.out(torch.softmax(scores, dim=-1) @ self.value(memory))


class FeedForward(nn.Module):
    def __init__(self):
        super().__init__()
        self.inner = nn.Linear(WIDTH, FEED_FORWARD)
        self.outer = nn.Linear(FEED_FORWARD, WIDTH)

    def forward(self, x):
        return self.outer(torch.relu(self.inner(x)))


class Encoder(nn.Module):
    def __init__(self, embedding):
        super().__init__()
        self.embedding = embedding
        self.positions = nn.Embedding(POSITIONS, WIDTH)
        self.attention = Attention()
        self.feed_forward = FeedForward()
        self.norms = nn.ModuleList([nn.LayerNorm(WIDTH) for _ in range(3)])

    def forward(self, input_ids, padding_bias=None):
        positions = torch.arange(input_ids.shape[1]).unsqueeze(0)
        x = self.norms[0](self.embedding(input_ids) + self.positions(positions))
        x = self.norms[1](x + self.attention(x, x, padding_bias))
        return self.norms[2](x + self.feed_forward(x))


class Decoder(nn.Module):
    def __init__(self, embedding):
        super().__init__()
        self.embedding = embedding
        self.positions = nn.Embedding(POSITIONS, WIDTH)
        self.self_attention = Attention()
        self.cross_attention = Attention()
        self.feed_forward = FeedForward()
        self.norms = nn.ModuleList([nn.LayerNorm(WIDTH) for _ in range(4)])
        self.head = nn.Linear(WIDTH, VOCAB)

    def forward(self, decoder_input_ids, encoder_hidden_states, memory_bias=None):
        m = decoder_input_ids.shape[1]
        positions = torch.arange(m).unsqueeze(0)
        causal = torch.triu(torch.full((m, m), -1e9), diagonal=1)
        x = self.norms[0](self.embedding(decoder_input_ids) + self.positions(positions))
        x = self.norms[1](x + self.self_attention(x, x, causal))
        x = self.norms[2](x + self.cross_attention(x, encoder_hidden_states, memory_bias))
        x = self.norms[3](x + self.feed_forward(x))
        return self.head(x)


def encode_word(word):
    return [START] + [GRAPHEMES.index(c) + 4 for c in word] + [END]


def encode_phonemes(phonemes, inventory):
    return [inventory.index(c) + 4 for c in phonemes]


def batches(pairs, inventory, size, shuffle):
    order = list(range(len(pairs)))
    if shuffle:
        random.shuffle(order)
    for start in range(0, len(order), size):
        chosen = [pairs[i] for i in order[start:start + size]]
        sources = [encode_word(w) for w, _ in chosen]
        targets = [[START, START] + encode_phonemes(p, inventory) + [END] for _, p in chosen]
        n = max(map(len, sources))
        m = max(map(len, targets)) - 1
        source = torch.tensor([s + [PAD] * (n - len(s)) for s in sources])
        decoder_in = torch.tensor([t[:-1] + [PAD] * (m - len(t) + 1) for t in targets])
        labels = torch.tensor([t[1:] + [-100] * (m - len(t) + 1) for t in targets])
        yield source, decoder_in, labels


def greedy(encoder, decoder, word, inventory):
    with torch.no_grad():
        hidden = encoder(torch.tensor([encode_word(word)]))
        sequence = [START]
        out = []
        for step in range(POSITIONS - 1):
            logits = decoder(torch.tensor([sequence]), hidden)[0, -1]
            token = int(torch.argmax(logits))
            if len(sequence) == 1:
                if token != START:
                    return None
                sequence.append(token)
                continue
            if token == END:
                return "".join(out) if out else None
            if token < 4 or token - 4 >= len(inventory):
                return None
            out.append(inventory[token - 4])
            sequence.append(token)
        return None


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (ca != cb))
    return row[-1]


def export(encoder, decoder, folder, prefix):
    encoder.eval()
    decoder.eval()
    sample = torch.tensor([encode_word("word")])
    hidden = encoder(sample)
    encoder_path = os.path.join(folder, f"{prefix}_bart_encoder.onnx")
    decoder_path = os.path.join(folder, f"{prefix}_bart_decoder.onnx")
    torch.onnx.export(encoder, (sample,), encoder_path, input_names=["input_ids"],
                      output_names=["encoder_hidden_states"], opset_version=17,
                      dynamic_axes={"input_ids": {1: "n"}, "encoder_hidden_states": {1: "n"}})
    torch.onnx.export(decoder, (torch.tensor([[START]]), hidden), decoder_path,
                      input_names=["decoder_input_ids", "encoder_hidden_states"], output_names=["logits"],
                      opset_version=17, dynamic_axes={"decoder_input_ids": {1: "m"},
                                                      "encoder_hidden_states": {1: "n"}, "logits": {1: "m"}})
    import onnx
    for path in (encoder_path, decoder_path):
        model = onnx.load(path)
        model.ir_version = 8
        model.producer_name = "lumavoce-train-fallback"
        model.producer_version = ""
        onnx.checker.check_model(model)
        onnx.save(model, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dialect", choices=["us", "gb"])
    parser.add_argument("gold")
    parser.add_argument("silver")
    parser.add_argument("out")
    parser.add_argument("--epochs", type=int, default=20)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--batch", type=int, default=256)
    args = parser.parse_args()
    inventory = US_INVENTORY if args.dialect == "us" else GB_INVENTORY

    torch.manual_seed(SEED)
    torch.set_num_threads(2)
    pairs = load_words(args.gold, args.silver, inventory)
    held_out, training = split_words(pairs)
    if args.limit:
        training = training[:args.limit]
        held_out = held_out[:max(1, args.limit // 20)]
    settings = {"dialect": args.dialect, "epochs": args.epochs, "batch": args.batch, "seed": SEED,
                "feed_forward": FEED_FORWARD, "training_words": len(training), "held_out_words": len(held_out),
                "threads": 2, "torch": torch.__version__}
    print("train-fallback: settings", json.dumps(settings, sort_keys=True), flush=True)

    embedding = nn.Embedding(VOCAB, WIDTH, padding_idx=PAD)
    encoder, decoder = Encoder(embedding), Decoder(embedding)
    parameters = list({id(p): p for p in list(encoder.parameters()) + list(decoder.parameters())}.values())
    optimiser = torch.optim.AdamW(parameters, lr=1e-3, weight_decay=0.01)
    steps = args.epochs * math.ceil(len(training) / args.batch)
    schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, max_lr=2e-3, total_steps=max(steps, 1))
    loss_of = nn.CrossEntropyLoss(ignore_index=-100, label_smoothing=0.05)
    started = time.monotonic()
    for epoch in range(args.epochs):
        encoder.train()
        decoder.train()
        total, count = 0.0, 0
        for source, decoder_in, labels in batches(training, inventory, args.batch, True):
            padding = torch.where(source == PAD, -1e9, 0.0).unsqueeze(1)
            hidden = encoder(source, padding)
            logits = decoder(decoder_in, hidden, padding)
            loss = loss_of(logits.reshape(-1, VOCAB), labels.reshape(-1))
            optimiser.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(parameters, 1.0)
            optimiser.step()
            schedule.step()
            total += float(loss)
            count += 1
        print(f"train-fallback: epoch {epoch + 1}: loss {total / max(count, 1):.4f} "
              f"({time.monotonic() - started:.0f} s)", flush=True)

    encoder.eval()
    decoder.eval()
    right = failed = errors = length = 0
    for word, phonemes in held_out:
        spelled = greedy(encoder, decoder, word, inventory)
        if spelled is None:
            failed += 1
            spelled = ""
        right += spelled == phonemes
        errors += edit_distance(spelled, phonemes)
        length += len(phonemes)
    accuracy = right / len(held_out)
    per = errors / max(length, 1)
    print(f"train-fallback: held-out words {len(held_out)}: word accuracy {accuracy:.4f}, "
          f"phoneme error rate {per:.4f}, decoding failures {failed}", flush=True)

    os.makedirs(args.out, exist_ok=True)
    export(encoder, decoder, args.out, args.dialect)
    config_path = os.path.join(args.out, f"{args.dialect}_bart_config.json")
    with open(config_path, "w", encoding="utf-8") as file:
        file.write(json.dumps(configuration(inventory), ensure_ascii=False, indent=1, sort_keys=True) + "\n")
    digests = {}
    for path in (args.gold, args.silver):
        with open(path, "rb") as file:
            digests[os.path.basename(path)] = hashlib.sha256(file.read()).hexdigest()
    return {"settings": settings, "lexicons": digests, "seconds": round(time.monotonic() - started),
            "held_out": {"words": len(held_out), "word_accuracy": accuracy, "phoneme_error_rate": per,
                         "decoding_failures": failed}}


if __name__ == "__main__":
    record = main()
    json.dump(record, sys.stdout)
    print()
