#pragma once

// Whether a system voice can really read a reading language. A voice declares its languages,
// but espeak-ng's voices do not all read their language's whole script: the Japanese voice
// names every kanji "Chinese letter", in English. So a voice is judged by what the synthesiser
// does with a short sample of the language's ordinary text (language_samples.h): a voice that
// changes to another language for any of it cannot read the language. A language without a
// sample is left to the voices that declare it.
//
// Threads: one process-wide instance holds every decision, per voice and language, for the
// life of the process; any thread may ask. Deciding blocks on the synthesiser, so it runs on a
// pool thread (decideInBackground) and never on the GUI thread.

#include "documents/language/speech_voice_locale.h"
#include "platform/synth/system_speech_synthesizer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace lumavoce {

struct SystemVoiceReading {
    bool reads = false;
    // The languages the synthesiser changed to on the sample, the change back included; empty
    // when it read the sample in the voice's own language or the language has no sample.
    QStringList switches;
    // The synthesiser could not load the voice to read the sample.
    bool unloadable = false;

    bool operator==(const SystemVoiceReading&) const = default;
};

// Every language a system voice declares becomes a candidate of its own, so a voice is offered
// for each language it declares, at the quality it declares it with.
QList<SystemVoiceCandidate> systemVoiceCandidates(const QList<SystemVoiceDescription>& voices);

class SystemVoiceLanguageCheck : public std::enable_shared_from_this<SystemVoiceLanguageCheck> {
public:
    // The process-wide decisions, used by every system-voice engine of the application.
    static const std::shared_ptr<SystemVoiceLanguageCheck>& shared();

    // The decision for a voice and a reading language; none while it has not been made. A
    // language without a sample needs no decision.
    std::optional<SystemVoiceReading> decided(const QString& voiceIdentifier, const QString& language) const;

    // Makes the decisions still missing for these voices. Blocks on the synthesiser.
    void decide(const QStringList& voiceIdentifiers, const QString& language,
                const SystemSpeechSynthesizer& synthesizer);

    // decide() on a thread of the shared pool; resumes on the calling thread once done.
    QCoro::Task<void> decideInBackground(QStringList voiceIdentifiers, QString language,
                                         std::shared_ptr<SystemSpeechSynthesizer> synthesizer);

    // Whether any installed voice that declares the language reads it. The first answer for a
    // language is found on a pool thread (the voice list included) and kept; later ones are given
    // at once.
    QCoro::Task<bool> languageIsRead(QString language, std::shared_ptr<SystemSpeechSynthesizer> synthesizer);

private:
    bool findWhetherRead(const QString& language, const SystemSpeechSynthesizer& synthesizer);

    mutable std::mutex m_mutex;
    // Keyed by voice identifier and sample language.
    QHash<QString, SystemVoiceReading> m_decisions;
    // Keyed by reading language.
    QHash<QString, bool> m_languages;
};

} // namespace lumavoce
