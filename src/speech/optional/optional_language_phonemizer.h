#pragma once

// The pronunciation front end of an optional language pack, as its speech engine sees it:
// prepare once, then turn each passage into phoneme strings, one string per model input.
//
// Threads: both operations are called on the GUI thread and may suspend while the front end
// works on its own serial worker; they resume on the GUI thread. Both stop with the
// cancellation error once `token` is cancelled.
// Errors: OptionalSpeechError, the cancellation error, or an error type of the front end's own,
// all wrapped in EngineError; the calling engine classifies them in its failure mapping.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "speech/engine/engine_error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace lumavoce {

class OptionalLanguagePhonemizer {
public:
    virtual ~OptionalLanguagePhonemizer() = default;

    // Loads and verifies the front end's files from the pack's models folder.
    virtual QCoro::Task<Status<EngineError>> prepare(CancellationToken token) = 0;
    // The passage's phoneme strings in order; each within the token limit of the voices served.
    virtual QCoro::Task<Result<QStringList, EngineError>> phonemize(QString text, CancellationToken token) = 0;
};

// Shared between an engine and the tasks it starts, so that a task may outlive its engine.
using OptionalLanguagePhonemizerRef = std::shared_ptr<OptionalLanguagePhonemizer>;

} // namespace lumavoce
