#pragma once

// What the Mandarin engine needs of the Mandarin book front end: loading its pinned resources
// once, reading a passage into phonemes mapped to the source, and cutting that pronunciation
// into chunks a Kokoro voice can speak. The front end itself lives with the other pronunciation
// front ends; this is the contract it answers, with the errors the engine classifies.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "speech/engine/engine_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace lumavoce {

struct MandarinFrontendError {
    enum class Kind {
        invalidPinyin,        // detail: the syllable
        unsupportedSource,    // detail: what could not be read
        missingPronunciation, // detail: the word without a reading
        phonemeLimitExceeded, // count and limit
        emptyPronunciation,
        invalidResource,
        resourceChecksumMismatch,
        inputTooLong,
    };
    Kind kind = Kind::invalidResource;
    QString detail;
    qint64 count = 0;
    qint64 limit = 0;

    bool operator==(const MandarinFrontendError&) const = default;
};

enum class MandarinSpeechChunkError {
    invalidLimit,
    invalidMapping,
    indivisibleSpanExceedsLimit,
    chunkWithoutPronunciation,
};

// A run of phonemes and the source text it reads (UTF-16 offsets of each).
struct MandarinPhoneSpan {
    qsizetype phonemeLocation = 0;
    qsizetype phonemeLength = 0;
    qsizetype sourceLocation = 0;
    qsizetype sourceLength = 0;
    QStringList pinyin;   // a word's tone-numbered syllables; empty for punctuation and space
    bool isLatin = false; // a Latin word read by the English phonemizer

    bool operator==(const MandarinPhoneSpan&) const = default;
};

struct MandarinPronunciation {
    QString source;
    QString phonemes;
    QList<MandarinPhoneSpan> spans;

    bool operator==(const MandarinPronunciation&) const = default;
};

struct MandarinSpeechChunk {
    qsizetype sourceLocation = 0;
    qsizetype sourceLength = 0;
    qsizetype phonemeLocation = 0;
    qsizetype phonemeLength = 0;
    QString source;
    QString phonemes;         // what is encoded and spoken
    qsizetype phoneCount = 0; // phonemes in `phonemes`, at most the limit

    bool operator==(const MandarinSpeechChunk&) const = default;
};

// A loaded front end: immutable once made, shared freely between tasks and threads.
// Errors: MandarinFrontendError, MandarinSpeechChunkError, the English phonemizer's error (for
// Latin words inside a passage) or the cancellation error, wrapped in EngineError.
class MandarinBookFrontend {
public:
    virtual ~MandarinBookFrontend() = default;

    // The passage's pronunciation; phonemeLimitExceeded past `phonemeLimit` (1 to 65536).
    virtual QCoro::Task<Result<MandarinPronunciation, EngineError>> phonemize(QString text, qsizetype phonemeLimit,
                                                                              CancellationToken token) const = 0;
    // The pronunciation cut into chunks of at most `phonemeLimit` (1 to 510) phonemes, in order.
    virtual Result<QList<MandarinSpeechChunk>, EngineError> makeChunks(const MandarinPronunciation& pronunciation,
                                                                       qsizetype phonemeLimit,
                                                                       const CancellationToken& token) const = 0;
};

// Builds the front end from its resource file's bytes, which must hash to `expectedSha256`
// (invalidResource or resourceChecksumMismatch otherwise). Blocking; called off the GUI thread.
class MandarinFrontendLoader {
public:
    virtual ~MandarinFrontendLoader() = default;
    virtual Result<std::shared_ptr<const MandarinBookFrontend>, EngineError> loadResources(
        const QByteArray& json, const QString& expectedSha256, const CancellationToken& token) const = 0;
};

} // namespace lumavoce
