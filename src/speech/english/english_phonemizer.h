#pragma once

// The English pronunciation front end as the speech engines see it. The front end itself lives
// above the speech layer and implements this interface; one instance is shared by every engine.
//
// Threads: called on the GUI thread; the work runs on the front end's own serial worker (one
// phonemization at a time, program-wide) and the tasks resume on the calling thread.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "speech/kokoro/native_english_phonemizer_error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <variant>

namespace lumavoce {

using EnglishPhonemizerFailure = std::variant<NativeEnglishPhonemizerError, CancellationError>;

struct EnglishPhonemizerResult {
    // The phonemes of the whole text.
    QString phonemes;
    // Both present, and neither empty, only when the text opens with a speaker label: the
    // phonemes before the label's colon and those after it.
    std::optional<QString> speakerPhonemes;
    std::optional<QString> speechPhonemes;

    bool operator==(const EnglishPhonemizerResult&) const = default;
};

class EnglishPhonemizer {
public:
    virtual ~EnglishPhonemizer() = default;

    // Loads the resources of both dialects; does nothing once done.
    virtual QCoro::Task<Status<EnglishPhonemizerFailure>> prepare(CancellationToken token) = 0;
    // Phonemes of `text` in the GB (british) or US dialect; prepares first when needed.
    virtual QCoro::Task<Result<EnglishPhonemizerResult, EnglishPhonemizerFailure>> phonemize(
        QString text, bool british, CancellationToken token) = 0;
};

} // namespace lumavoce
