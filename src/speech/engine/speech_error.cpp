/*
 * Turns each error into a sentence for the listener; EngineError calls this function when it wraps
 * a SpeechError and keeps the text as its description.
 */
#include "speech/engine/speech_error.h"

namespace lumavoce {

QString message(SpeechError error)
{
    switch (error) {
    case SpeechError::noVoice:
        return QStringLiteral(
            "No usable system voice is installed for this reading language. Install an espeak-ng voice for the language (for example with your distribution's package manager), then try again.");
    case SpeechError::noAudio:
        return QStringLiteral("The voice did not produce audio. Choose another system voice and try again.");
    case SpeechError::tooLong:
        return QStringLiteral("This passage exceeds the safe speech limit. Try a shorter passage.");
    case SpeechError::unavailable:
        return QStringLiteral("This voice is not available. System speech is still usable.");
    }
    // Reached only by a value outside the enumeration, which gets an empty text.
    return {};
}

} // namespace lumavoce
