#pragma once

// What the language packs get from outside the store: each pack's install controller, the engine
// of an installed pack and the dropping of a removed pack's voice. The store's service factory
// gives these as part of its own interface; tests hand in recording ones.
//
// Threads: GUI thread.

#include "foundation/result.h"
#include "speech/engine/engine_error.h"
#include "speech/engine/tts_engine.h"
#include "speech/optional/optional_language_pack_definition.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace lumavoce {

class OptionalPackInstallController;

class PackInstallControllerService {
public:
    virtual ~PackInstallControllerService() = default;
    virtual QString packID() const = 0;
    // Called whenever the controller's installation state changes.
    virtual void setInstallationChanged(std::function<void()> callback) = 0;
    // The pack's real controller (manager, definition, removal); none for a stand-in, which no
    // engine choice or removal ever uses.
    virtual OptionalPackInstallController* controller() { return nullptr; }
};

class PackServices {
public:
    virtual ~PackServices() = default;
    // The engine of an installed optional pack over its verified models folder.
    virtual Result<TTSEngineRef, EngineError> packEngine(const OptionalLanguagePackDefinition& definition,
                                                         const QString& modelsFolder);
    // Drops a removed pack's voice from the process-wide session that holds it: the Piper
    // session for a Piper pack, else the Kokoro session's optional voices.
    virtual QCoro::Task<void> dropPackVoice(QString voiceID, bool piper) = 0;
};

} // namespace lumavoce
