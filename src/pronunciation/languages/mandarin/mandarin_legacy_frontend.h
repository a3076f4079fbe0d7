#pragma once

// The Mandarin segmenter: cuts Han text into words by the dictionary's best route (a four-state
// hidden Markov model for stretches of unknown single characters), reads each word's
// tone-numbered pinyin and turns it into phonemes with tone arrows, one span per word,
// punctuation mark or white-space character.
//
// Immutable once loaded and cheap to copy (the tables are shared); usable from any thread. Every
// operation checks `token` between units of work and stops with the cancellation error.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "pronunciation/languages/mandarin/mandarin_errors.h"
#include "speech/mandarin/mandarin_frontend.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace lumavoce {

class MandarinLegacyFrontend {
public:
    // Stands for an impossible event in the model's tables.
    static constexpr double minimumLogProbability = -3.14e100;
    static constexpr qsizetype maximumInputLength = 4096;
    static constexpr qsizetype maximumPhonemeLimit = 65536;
    static constexpr qsizetype maximumResourceSize = 16 * 1024 * 1024;
    static constexpr qsizetype maximumKeyLength = 128;

    // The model's states in visiting order.
    enum State { B, M, E, S };

    // The decoded resource file.
    struct Resources {
        qint64 schema = 0;
        QString identity;
        double totalFrequency = 0;
        QHash<QString, qint64> frequencies;
        QHash<char32_t, QString> characters;
        QHash<QString, QStringList> phrases;
        std::array<double, 4> hmmStart{};
        std::array<std::array<double, 4>, 4> hmmTransition{}; // [from][to]; disallowed pairs impossible
        std::array<QHash<char32_t, double>, 4> hmmEmission;
    };

    static constexpr const char* bookIdentity = "misaki-0.9.4-book-v2-jieba-0.42.1-pypinyin-0.55.0";
    static constexpr const char* legacyIdentity = "misaki-0.9.4-legacy-jieba-0.42.1-pypinyin-0.55.0";

    // Checks the size, the digest's form, the bytes' SHA-256 against it (resourceChecksumMismatch)
    // and every entry of the resource (invalidResource).
    static Result<MandarinLegacyFrontend, MandarinFrontendFailure> loadResources(QByteArrayView data,
                                                                                 const QString& expectedSha256,
                                                                                 const CancellationToken& token = {});

    // The text (at most 4096 UTF-16 units) read into at most `maximumPhonemes` (1 to 65536)
    // phoneme scalars, one span per word, punctuation mark or white-space character.
    Result<MandarinPronunciation, MandarinFrontendFailure> segment(const QString& text, qsizetype maximumPhonemes,
                                                                   const CancellationToken& token = {}) const;

    // The run of Han text (`run`, whole scalars) cut into words: the dictionary's best route, with
    // stretches of single characters flushed through the model.
    Result<QStringList, MandarinFrontendFailure> bestRoute(const QString& run,
                                                           const CancellationToken& token = {}) const;
    // Appends the single characters in `buffer` to `words` (one by one, or cut by the model) and
    // empties the buffer.
    Status<MandarinFrontendFailure> flushSingleCharacterRun(QString& buffer, QStringList& words,
                                                            const CancellationToken& token = {}) const;
    // The run cut by the most likely state path.
    Result<QStringList, MandarinFrontendFailure> hmmSegment(const QString& run,
                                                            const CancellationToken& token = {}) const;
    // The word's syllables, longest phrase first, then character by character; missingPronunciation
    // at `offset` plus the position of the first character without a reading.
    Result<QStringList, MandarinFrontendError> pinyinForWord(const QString& word, qsizetype offset) const;

    const Resources& resources() const { return *m_resources; }
    qsizetype maximumWordLength() const { return m_maximumWordLength; }
    qsizetype maximumPhraseLength() const { return m_maximumPhraseLength; }

private:
    explicit MandarinLegacyFrontend(std::shared_ptr<const Resources> resources);

    std::shared_ptr<const Resources> m_resources;
    qsizetype m_maximumWordLength = 1;
    qsizetype m_maximumPhraseLength = 1;
};

} // namespace lumavoce
