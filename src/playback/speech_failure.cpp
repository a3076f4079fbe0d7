/*
 * Maps failure stages to fixed text codes and sorts them into engine and audio groups;
 * playerPipeline is in neither group, so a caller cannot treat "not engine" as "audio".
 */
#include "playback/speech_failure.h"

namespace lumavoce {

QString rawValue(SpeechFailureStage stage)
{
    // Without a default case, compilers can warn when a new stage has no code here.
    switch (stage) {
    case SpeechFailureStage::enginePreparation:
        return QStringLiteral("engine.prepare");
    case SpeechFailureStage::engineSynthesis:
        return QStringLiteral("engine.synthesize");
    case SpeechFailureStage::engineOutput:
        return QStringLiteral("engine.output");
    case SpeechFailureStage::audioActivation:
        return QStringLiteral("audio.activate");
    case SpeechFailureStage::audioScheduling:
        return QStringLiteral("audio.schedule");
    case SpeechFailureStage::playerPipeline:
        return QStringLiteral("player.pipeline");
    }
    // Only a value outside the enumerators gets here, and it yields a null string.
    return {};
}

bool isEngineStage(SpeechFailureStage stage)
{
    return stage == SpeechFailureStage::enginePreparation || stage == SpeechFailureStage::engineSynthesis
        || stage == SpeechFailureStage::engineOutput;
}

bool isAudioStage(SpeechFailureStage stage)
{
    return stage == SpeechFailureStage::audioActivation || stage == SpeechFailureStage::audioScheduling;
}

QString SpeechFailureRecord::diagnosticCode() const
{
    // The argument's type picks the overload: the reason's code comes from its own rawValue().
    return rawValue(stage) + u'/' + rawValue(reason);
}

} // namespace lumavoce
