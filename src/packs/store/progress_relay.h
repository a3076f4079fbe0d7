#pragma once

// Hands progress from a store's worker to the thread that asked for the operation (the GUI
// thread) and waits until it has been delivered, so a report never runs ahead of what the user
// is shown. A cancelled token ends the wait at once: that report is then dropped, never
// delivered late. Made on the asking thread; report() is called on the worker.

#include "foundation/cancellation.h"
#include "packs/manifest/model_pack_state.h"

#include <QObject>

#include <functional>
#include <memory>

namespace lumavoce {

using ModelPackProgressHandler = std::function<void(const ModelPackProgress&)>;

class ProgressRelay {
public:
    // Delivers to `handler` on the calling thread's event loop. An empty handler takes nothing.
    ProgressRelay(ModelPackProgressHandler handler, CancellationToken token);

    // Worker thread: delivers `progress` and waits for it, or fails once the token is cancelled.
    Status<CancellationError> report(const ModelPackProgress& progress) const;

private:
    std::shared_ptr<const ModelPackProgressHandler> m_handler;
    CancellationToken m_token;
    QObject* m_context;
};

} // namespace lumavoce
