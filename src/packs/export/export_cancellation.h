#pragma once

// ExportCancellation: the cancellation of one export, shared by the caller that may cancel it
// (from any thread) and the worker that checks it between pieces. Cancelling also cancels the
// worker's task token, so a wait inside the worker ends too. It never returns to not cancelled.

#include "foundation/cancellation.h"
#include "foundation/result.h"

namespace lumavoce {

class ExportCancellation {
public:
    // Over the export worker's task token (a fresh one when none is given).
    explicit ExportCancellation(CancellationToken task = {})
        : m_task(std::move(task))
        , m_flag(m_task.child())
    {
    }

    void cancel() const
    {
        m_flag.cancel();
        m_task.cancel();
    }
    bool isCancelled() const { return m_flag.isCancelled() || m_task.isCancelled(); }
    // The check made between pieces: a CancellationError once cancelled.
    Status<CancellationError> throwIfExportCancelled() const
    {
        if (isCancelled())
            return fail(CancellationError{});
        return success();
    }
    const CancellationToken& task() const { return m_task; }

private:
    CancellationToken m_task;
    CancellationToken m_flag;
};

} // namespace lumavoce
