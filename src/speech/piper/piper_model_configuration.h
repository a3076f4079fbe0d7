#pragma once

// What the program reads from a Piper voice's configuration file (the voice identifier followed
// by ".onnx.json"), the built-in pins of the known Piper voices, and the two computations that
// turn a configuration into model inputs: a phoneme string's identifier list and the scales
// for a speaking rate.

#include "foundation/cancellation.h"
#include "foundation/json.h"
#include "foundation/result.h"
#include "speech/engine/optional_speech_error.h"
#include "speech/engine/speech_error.h"
#include "speech/engine/voice_pack_catalogue.h"
#include "speech/optional/piper_model_identity.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <variant>

namespace lumavoce {

// How the Piper configuration helpers fail.
using PiperConfigurationError = std::variant<OptionalSpeechError, SpeechError, CancellationError>;

struct PiperModelConfiguration {
    struct Audio {
        qint64 sample_rate = 0; // Hz
        bool operator==(const Audio&) const = default;
    };
    struct Inference {
        float noise_scale = 0;
        float length_scale = 0;
        float noise_w = 0;
        bool operator==(const Inference&) const = default;
    };

    Audio audio;
    Inference inference;
    std::optional<QString> phoneme_type;
    QHash<QString, QList<qint64>> phoneme_id_map;
    qint64 num_symbols = 0;
    qint64 num_speakers = 0;
    QHash<QString, qint64> speaker_id_map;

    bool operator==(const PiperModelConfiguration&) const = default;

    // Decodes the file's JSON; keys not listed above are ignored.
    static Result<PiperModelConfiguration, JsonError> decode(QByteArrayView json);

    // Fails with incompatibleModel when the configuration does not belong to the pack's voice or
    // is out of bounds, and with invalidSelection when only the speaker fields disagree with the
    // pack. Uses the built-in identity table.
    Status<OptionalSpeechError> validate(const SelectedLanguagePack& pack) const;
    // The same against a given identity table entry (absent: the voice is unknown).
    Status<OptionalSpeechError> validate(const SelectedLanguagePack& pack,
                                         const std::optional<PiperModelIdentity>& identity) const;

    // [noise_scale, length_scale / speed, noise_w]; invalidRate unless 0.5 <= speed <= 2.0.
    Result<std::array<float, 3>, OptionalSpeechError> scales(float speed) const;
};

namespace PiperText {

// The model identifiers of one phoneme string: start, pad, then each symbol's identifiers each
// followed by a pad, then end. White space and line breaks read as one space. Fails with
// SpeechError::tooLong (empty or over 510 scalars), unsupportedPhone (a reserved or unmapped
// symbol), invalidChunks (only spaces, or over 4096 identifiers before the end), or
// cancellation.
Result<QList<qint64>, PiperConfigurationError> phonemeIDs(const QString& phonemes,
                                                          const PiperModelConfiguration& configuration,
                                                          const CancellationToken& token);

} // namespace PiperText

} // namespace lumavoce
