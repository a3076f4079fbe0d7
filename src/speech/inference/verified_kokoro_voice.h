#pragma once

// A pack voice's style table, proved to be the very file the voice-pack catalogue pins for it.

#include "foundation/cancellation.h"
#include "speech/engine/voice_pack_catalogue.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <variant>

namespace lumavoce {

enum class KokoroVoiceAssetError {
    // Not a Kokoro voice of the catalogue, or its entry pins no file for it.
    unselectedVoice,
    // The bytes, or the pinned byte count, are not exactly 522240.
    invalidSize,
    integrityFailure,
    nonfiniteValue,
};

inline size_t qHash(KokoroVoiceAssetError error, size_t seed = 0) noexcept
{
    return ::qHash(int(error), seed);
}

using KokoroVoiceLoadFailure = std::variant<KokoroVoiceAssetError, CancellationError>;

// A Kokoro style table: 510 rows of 256 little-endian floats, row after row.
inline constexpr qsizetype kokoroStyleRows = 510;
inline constexpr qsizetype kokoroStyleWidth = 256;
inline constexpr qsizetype kokoroStyleValues = kokoroStyleRows * kokoroStyleWidth;
inline constexpr qsizetype kokoroStyleBytes = kokoroStyleValues * 4;

struct VerifiedKokoroVoice {
    QString voiceID;
    // The language code of the voice's catalogue entry.
    QString languageCode;
    QString sha256;
    QList<float> samples;

    bool operator==(const VerifiedKokoroVoice&) const = default;

    // Verifies `bytes` against the pin of the first Kokoro entry of `catalog` for `voiceID` (its
    // asset "voices/<voiceID>.bin"): size, then digest, then finite values.
    static Result<VerifiedKokoroVoice, KokoroVoiceLoadFailure> load(
        const QByteArray& bytes, const QString& voiceID, const CancellationToken& token,
        const QList<SelectedLanguagePack>& catalog = SelectedLanguagePack::catalog());
};

// Decodes a style table of exactly kokoroStyleBytes bytes; none when a value is not finite.
// Checks for cancellation before the values at indices 0, 4096, 8192 and so on.
Result<QList<float>, KokoroVoiceLoadFailure> decodeKokoroStyleTable(const QByteArray& bytes,
                                                                    const CancellationToken& token);

} // namespace lumavoce
