#include "platform/audio/audio_output_error.h"

namespace lumavoce {

QString diagnosticCode(AudioOutputError error)
{
    switch (error) {
    case AudioOutputError::activationFailed:
        return QStringLiteral("audio.activate");
    case AudioOutputError::schedulingFailed:
        return QStringLiteral("audio.schedule");
    }
    return {};
}

QString message(AudioOutputError error)
{
    switch (error) {
    case AudioOutputError::activationFailed:
        return QStringLiteral("The audio output could not be opened.");
    case AudioOutputError::schedulingFailed:
        return QStringLiteral("The audio output did not accept more audio.");
    }
    return {};
}

} // namespace lumavoce
