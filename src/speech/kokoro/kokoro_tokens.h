#pragma once

// The Kokoro token vocabulary ("tokenizer.json") and the encoding of phoneme strings into the
// token sequences the Kokoro-family models take: one chunk of at most 510 phoneme tokens per
// model run, framed by the pad id 0. Used by every Kokoro-family engine, on the GUI thread.

#include "foundation/cancellation.h"
#include "foundation/json.h"
#include "foundation/safe_file.h"
#include "speech/engine/speech_error.h"
#include "speech/inference/onnx_kokoro_error.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace lumavoce {

// Phoneme symbol (one code point, as text) to token id.
using KokoroVocabulary = QHash<QString, qint64>;

// Loading fails with the session's error kinds, a file-system error or a JSON decoding error
// (the last two passed on unchanged).
using KokoroVocabularyFailure = std::variant<ONNXKokoroError, SafeFileError, JsonError>;
// Encoding and chunking fail with unsupportedPronunciation, SpeechError (noAudio, tooLong) or
// cancellation.
using KokoroEncodingFailure = std::variant<ONNXKokoroError, SpeechError, CancellationError>;

struct EncodedPhone {
    char32_t scalar = 0;
    qint64 id = 0;
    bool operator==(const EncodedPhone&) const = default;
};

inline constexpr qint64 kokoroPadID = 0;
inline constexpr qint64 kokoroSpaceID = 16;
inline constexpr qsizetype kokoroChunkSymbols = 510;
inline constexpr qsizetype kokoroMaximumSymbols = 32640;
inline constexpr qsizetype kokoroMaximumChunks = 64;

struct KokoroTokens {
    // Reads "tokenizer.json" in `assetsFolder`: a plain file of 1 to 32768 bytes whose SHA-256
    // text equals `pinnedSha256`, holding {"model": {"vocab": {symbol: id}}} with "$" = 0,
    // " " = 16 and every id in 0...177.
    static Result<KokoroVocabulary, KokoroVocabularyFailure> loadTokenizerVocabulary(const QString& assetsFolder,
                                                                                     const QString& pinnedSha256);

    // One symbol per code point; runs of white space become one space (none leading or trailing).
    static Result<QList<EncodedPhone>, KokoroEncodingFailure> encodePhonemes(const QString& phonemes,
                                                                             const KokoroVocabulary& vocabulary,
                                                                             const CancellationToken& token);

    // The token sequences (pads included) of one phoneme string, cut after punctuation or at a
    // space so that each holds at most 510 symbols.
    static Result<QList<std::vector<std::int64_t>>, KokoroEncodingFailure> chunkPhonemes(
        const QString& phonemes, const KokoroVocabulary& vocabulary, const CancellationToken& token);

    // The token sequence of a phoneme string a front end already cut to chunk size.
    static Result<std::vector<std::int64_t>, KokoroEncodingFailure> encodeChunkIDs(const QString& phonemes,
                                                                                   const KokoroVocabulary& vocabulary,
                                                                                   const CancellationToken& token);
};

} // namespace lumavoce
