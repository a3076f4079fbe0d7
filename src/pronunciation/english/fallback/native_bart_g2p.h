#pragma once

// Spells an English word no lexicon resolves, phoneme by phoneme, with a small encoder-decoder
// model on ONNX Runtime: the word's characters go in as grapheme ids, the decoder is run greedily
// over the whole prefix until it emits the end token, and every id it emits is checked against
// the dialect's phoneme inventory.
//
// One instance per dialect, never changed after it is made; one word at a time (its owner's
// serial worker), since a session never runs two words at once.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "platform/onnx/onnx_runtime.h"
#include "pronunciation/english/fallback/bart_configuration.h"
#include "pronunciation/english/fallback/native_english_phonemizer_error.h"
#include "pronunciation/english/tokens/english_vocabulary.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <variant>

namespace lumavoce {

using BARTSessionError = std::variant<NativeEnglishPhonemizerError, ONNXRuntimeError>;
using BARTDecodeError = std::variant<NativeEnglishPhonemizerError, CancellationError, ONNXRuntimeError>;

struct BARTSessions {
    std::unique_ptr<ONNXSession> encoder;
    std::unique_ptr<ONNXSession> decoder;
};

class NativeBARTG2P {
public:
    static constexpr qint64 firstCharacterID = 4; // ids 0 to 3 are placeholders

    // Accepts only the dialect's exact configuration; anything else is assetsInvalid.
    static Result<Success, NativeEnglishPhonemizerError> checkConfiguration(bool british,
                                                                            const BARTConfiguration& configuration);
    // Opens both models from their verified bytes and checks their input and output names as
    // sets: a mismatch is incompatibleModel, a runtime failure passes on.
    static Result<BARTSessions, BARTSessionError> createSessions(const QByteArray& encoderBytes,
                                                                 const QByteArray& decoderBytes);

    NativeBARTG2P(BARTConfiguration configuration, BARTSessions sessions, CharacterSet allowedPhonemes);

    // The word's phonemes, never empty.
    Result<QString, BARTDecodeError> decode(const QString& word, const CancellationToken& token);

    // Folds a word toward the model's graphemes: compatibility composition, then (for words of
    // Latin, Greek and ASCII letters only) æ/œ spelled out, Latin transliteration and diacritics
    // removed.
    static QString normalizeWord(const QString& word);

    // The arg-max of the last position (lowest id on a tie); invalidDecoderLogits for a wrong
    // type, shape or size, or a score that is not finite.
    static Result<qint64, NativeEnglishPhonemizerError> checkLogits(const ONNXTensor& logits, qint64 length,
                                                                    qint64 vocabSize);
    static Result<Success, NativeEnglishPhonemizerError> checkEncoderOutput(const ONNXTensor& output,
                                                                            const std::vector<std::int64_t>& shape);

    const BARTConfiguration& configuration() const { return m_configuration; }

private:
    BARTConfiguration m_configuration;
    BARTSessions m_sessions;
    QHash<QString, qint64> m_graphemeIDs;
    QStringList m_phonemeCharacters;
    CharacterSet m_allowedPhonemes;
};

// Binds one dialect's speller to the English pipeline's fallback, which hands it words folded to
// lower case: the shipped spellers were trained on lower-case words only.
struct BARTFallback {
    static std::function<Result<QString, BARTDecodeError>(const QString&)> bind(NativeBARTG2P& runtime,
                                                                                CancellationToken token);
};

} // namespace lumavoce
