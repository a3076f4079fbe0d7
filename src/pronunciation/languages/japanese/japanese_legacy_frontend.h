#pragma once

// The kana reading of the Japanese front end: the pack's kana table and compound-word list,
// and the steps that turn analysed morphemes into one phoneme string and cut it into chunks
// a voice reads in one run.
//
// Immutable once decoded; every function is pure and may run on any thread. Long loops check
// `token` and stop with the cancellation error, leaving no partial result.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "pronunciation/languages/japanese/japanese_morph_token.h"
#include "speech/optional/japanese_frontend_error.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace lumavoce {

using JapaneseFrontendFailure = std::variant<JapaneseFrontendError, CancellationError>;

class JapaneseLegacyFrontend {
public:
    // One token or a group of tokens being read.
    struct Word {
        QString surface; // as written
        QString hira;    // its reading in hiragana
        qint64 type = 0; // 6: read through its kana; 3: a symbol read through the table; else no reading
    };

    static constexpr qint64 kanaType = 6;
    static constexpr qint64 symbolType = 3;

    QHash<QString, QString> table;      // kana (one grapheme, a pair, or a symbol) to phonemes
    QSet<QString> words;                // compound words read as one group
    qint64 maximumWordUTF8 = 0;         // longest entry of `words` in UTF-8 bytes
    QHash<QString, QString> extensions; // replacements applied to the text before analysis

    // The pack's "Japanese/cutlet.json"; any fault is invalidAsset.
    static Result<JapaneseLegacyFrontend, JapaneseFrontendError> decodeResources(QByteArrayView bytes);

    // The segment bounded and cleaned for analysis: a wave dash before a digit read "から", the
    // extensions applied (in ascending key order), NFKC, every digit run read in kana after a
    // space, NFC.
    static Result<QString, JapaneseFrontendFailure> normalizeText(const QString& text,
                                                                  const QHash<QString, QString>& extensions,
                                                                  const CancellationToken& token = {});
    // The kana reading of a run of 1 to 4096 ASCII digits.
    static Result<QString, JapaneseFrontendError> numberReading(const QString& digits);
    // The kana reading of 0 to 9999; a lone 1000 is "せん", inside a larger number "いっせん".
    static QString fourDigitReading(int number, bool standingAlone);

    // Katakana U+30A1...U+30F6 shifted to hiragana; everything else kept.
    static QString katakanaToHiragana(const QString& text);

    // The phonemes of the kana `current` between its neighbours in one word.
    static Result<QString, JapaneseFrontendError> readingToPhonemes(const std::optional<QString>& previous,
                                                                    const QString& current,
                                                                    const std::optional<QString>& next,
                                                                    const QHash<QString, QString>& table);

    // One phoneme string for the analysed tokens. `englishReadings` maps Latin-letter surfaces to
    // their English phonemes.
    static Result<QString, JapaneseFrontendFailure> phonemizeTokens(const QList<JapaneseMorphToken>& tokens,
                                                                    const QHash<QString, QString>& englishReadings,
                                                                    const QHash<QString, QString>& table,
                                                                    const QSet<QString>& words, qint64 maximumWordUTF8,
                                                                    const CancellationToken& token = {});

    // `phonemes` cut, preferably after sentences, then clauses, then words, into chunks of at most
    // `limit` scalars (1 to 510) that rejoin to the input.
    static Result<QStringList, JapaneseFrontendFailure> chunkPhonemes(const QString& phonemes, qsizetype limit,
                                                                      const CancellationToken& token = {});
};

} // namespace lumavoce
