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
// owns its EngineRequests and may be destroyed while requests wait (the application releases an
// engine when the book or voice changes): its destruction ends them with the cancellation error,
// and a waiting request keeps what it looks at after resuming (the generations, the running
// tasks) alive on its own. The engine's own coroutine must not touch the engine after a failed
// request. GUI thread only, like every engine.

#include "foundation/generation.h"
#include "foundation/task.h"
#include "foundation/task_slot.h"
#include "speech/engine/engine_error.h"
#include "speech/engine/tts_audio_chunk.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <utility>

namespace lumavoce {

template<class Prepared>
class EngineRequests {
public:
    EngineRequests()
        : m_state(std::make_shared<State>())
    {
    }
    EngineRequests(const EngineRequests&) = delete;
    EngineRequests& operator=(const EngineRequests&) = delete;
    ~EngineRequests() { cancel(); }

    // Joins the running preparation, or starts `body` when none runs. Fails with the
    // cancellation error when cancel() ended it.
    template<class Body>
    QCoro::Task<Result<Prepared, EngineError>> prepare(Body body)
    {
        // The coroutine reads only `state` after it resumes: the engine may be gone by then.
        const std::shared_ptr<State> state = m_state;
        const Generation::Ticket ticket = state->preparationGeneration.current();
        if (!state->preparation.isValid())
            state->preparation = TaskHandle<Prepared, EngineError>::start(std::move(body));
        const TaskHandle<Prepared, EngineError> task = state->preparation;
        auto joining = task.join();
        Result<Prepared, EngineError> outcome = co_await std::move(joining);
        // The first joiner back clears the handle, unless a newer preparation took its place.
        if (state->preparation.isValid() && state->preparation.token() == task.token())
            state->preparation = {};
        if (!state->preparationGeneration.isCurrent(ticket))
            co_return fail(EngineError(CancellationError{}));
        co_return outcome;
    }

    // Supersedes the running synthesis, if any, and runs `body`.
    template<class Body>
    QCoro::Task<Result<TTSAudioChunk, EngineError>> synthesize(Body body)
    {
        const std::shared_ptr<State> state = m_state;
        const Generation::Ticket ticket = state->synthesis.start(std::move(body));
        const TaskHandle<TTSAudioChunk, EngineError> task = state->synthesis.task();
        auto joining = task.join();
        Result<TTSAudioChunk, EngineError> outcome = co_await std::move(joining);
        if (!state->synthesis.isCurrent(ticket))
            co_return fail(EngineError(CancellationError{}));
        // Lets the finished task (and its audio) go.
        state->synthesis.cancel();
        co_return outcome;
    }

    // Ends the running preparation and synthesis; every caller awaiting them gets the
    // cancellation error at once.
    void cancel()
    {
        m_state->preparationGeneration.advance();
        m_state->preparation.cancel();
        m_state->preparation = {};
        m_state->synthesis.cancel();
    }

private:
    struct State {
        Generation preparationGeneration;
        TaskHandle<Prepared, EngineError> preparation;
        TaskSlot<TTSAudioChunk, EngineError> synthesis;
    };
    std::shared_ptr<State> m_state;
};

} // namespace lumavoce
