/*
 * Answers phonemize calls from a table that the test fills, keyed by the exact text. Both prepare
 * and phonemize record the call first, then wait if a delay is set, and only then look at the
 * script, so cancelled calls are recorded too and a script changed during the wait still takes
 * effect. phonemize does not require an earlier prepare.
 */
#pragma once

// An English front end that answers from a script, for testing the engines without lexicons.

#include "foundation/task.h"
#include "speech/english/english_phonemizer.h"

#include <QHash>

#include <chrono>

namespace lumavoce::testing {

class ScriptedPhonemizer : public EnglishPhonemizer {
public:
    // The key is the text alone: British and American requests for the same text get the same
    // answer.
    QHash<QString, EnglishPhonemizerResult> script;
    // While this is set, every preparation that is not cancelled fails with it.
    std::optional<NativeEnglishPhonemizerError> prepareError;
    // Each phonemization first waits this long (cancellable).
    std::chrono::milliseconds delay{0};
    // Each preparation first waits this long (cancellable).
    std::chrono::milliseconds prepareDelay{0};
    int prepareCalls = 0;
    // The text and the British flag of each phonemize call, in call order.
    QList<std::pair<QString, bool>> calls;

    QCoro::Task<Status<EnglishPhonemizerFailure>> prepare(CancellationToken token) override
    {
        ++prepareCalls;
        if (prepareDelay.count() > 0) {
            auto sleeping = sleepFor(prepareDelay, token);
            auto slept = co_await std::move(sleeping);
            if (!slept)
                co_return fail(EnglishPhonemizerFailure(CancellationError{}));
        }
        // Checked after the wait, so a cancellation during the delay wins over the scripted error.
        if (prepareError)
            co_return fail(EnglishPhonemizerFailure(*prepareError));
        co_return success();
    }

    QCoro::Task<Result<EnglishPhonemizerResult, EnglishPhonemizerFailure>> phonemize(QString text, bool british,
                                                                                     CancellationToken token) override
    {
        calls.append({text, british});
        if (delay.count() > 0) {
            auto sleeping = sleepFor(delay, token);
            auto slept = co_await std::move(sleeping);
            if (!slept)
                co_return fail(EnglishPhonemizerFailure(CancellationError{}));
        }
        // No trimming or case folding: a text that is not in the script gives unsupportedText.
        const auto found = script.constFind(text);
        if (found == script.cend())
            co_return fail(EnglishPhonemizerFailure(
                NativeEnglishPhonemizerError(NativeEnglishPhonemizerError::Kind::unsupportedText)));
        co_return *found;
    }
};

} // namespace lumavoce::testing
