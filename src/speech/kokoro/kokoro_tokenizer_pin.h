#pragma once

// The pin of the shipped "tokenizer.json": the Kokoro export's own vocabulary file. Everything that
// checks that file (the built-in voice, the pack engines, the English phonemizer's asset table and
// the manifest the build writes) takes its pin from here.

#include <QString>

namespace lumavoce {

inline constexpr qint64 kokoroTokenizerBytes = 3497;

// 64 lower-case hexadecimal digits.
const QString& kokoroTokenizerSha256();

} // namespace lumavoce
