#pragma once

// EngineRequests: the one rule every TTSEngine follows for overlapping requests.
//
//   - A running preparation is shared: every prepare() call while it runs joins it and gets its
//     outcome. No synthesis ends it.
//   - A newer synthesis supersedes an older one, which ends with the cancellation error (even if
//     its work finished meanwhile).
//   - cancel() (and the engine's destruction) ends both; every joined caller gets the
//     cancellation error.
//
//   QCoro::Task<Status<EngineError>> MyEngine::prepare()
//   {
//       auto preparing = m_requests.prepare([..](CancellationToken token) -> QCoro::Task<Result<Prepared, EngineError>> { .. });
//       auto outcome = co_await std::move(preparing);
//       ...
//   }
//
// The bodies must not reach back into the engine: they hold copies of what they use. The engine
// owns its EngineRequests; the caller keeps the engine alive while it awaits a request.
// GUI thread only, like every engine.

#include "foundation/generation.h"
#include "foundation/task.h"
#include "foundation/task_slot.h"
#include "speech/engine/engine_error.h"
#include "speech/engine/tts_audio_chunk.h"

#include <QCoro/QCoroTask>

#include <utility>

namespace lumavoce {

template<class Prepared>
class EngineRequests {
public:
    EngineRequests() = default;
    EngineRequests(const EngineRequests&) = delete;
    EngineRequests& operator=(const EngineRequests&) = delete;
    ~EngineRequests() { cancel(); }

    // Joins the running preparation, or starts `body` when none runs. Fails with the
    // cancellation error when cancel() ended it.
    template<class Body>
    QCoro::Task<Result<Prepared, EngineError>> prepare(Body body)
    {
        const Generation::Ticket ticket = m_preparationGeneration.current();
        if (!m_preparation.isValid())
            m_preparation = TaskHandle<Prepared, EngineError>::start(std::move(body));
        const TaskHandle<Prepared, EngineError> task = m_preparation;
        auto joining = task.join();
        Result<Prepared, EngineError> outcome = co_await std::move(joining);
        // The first joiner back clears the handle, unless a newer preparation took its place.
        if (m_preparation.isValid() && m_preparation.token() == task.token())
            m_preparation = {};
        if (!m_preparationGeneration.isCurrent(ticket))
            co_return fail(EngineError(CancellationError{}));
        co_return outcome;
    }

    // Supersedes the running synthesis, if any, and runs `body`.
    template<class Body>
    QCoro::Task<Result<TTSAudioChunk, EngineError>> synthesize(Body body)
    {
        const Generation::Ticket ticket = m_synthesis.start(std::move(body));
        const TaskHandle<TTSAudioChunk, EngineError> task = m_synthesis.task();
        auto joining = task.join();
        Result<TTSAudioChunk, EngineError> outcome = co_await std::move(joining);
        if (!m_synthesis.isCurrent(ticket))
            co_return fail(EngineError(CancellationError{}));
        // Lets the finished task (and its audio) go.
        m_synthesis.cancel();
        co_return outcome;
    }

    // Ends the running preparation and synthesis; every caller awaiting them gets the
    // cancellation error at once.
    void cancel()
    {
        m_preparationGeneration.advance();
        m_preparation.cancel();
        m_preparation = {};
        m_synthesis.cancel();
    }

private:
    Generation m_preparationGeneration;
    TaskHandle<Prepared, EngineError> m_preparation;
    TaskSlot<TTSAudioChunk, EngineError> m_synthesis;
};

} // namespace lumavoce
