/*
 * Judges voices by letting the synthesiser read a sample and noting whether it changes language,
 * then remembers each verdict. Callers on the GUI thread read stored verdicts directly and hand
 * missing ones to a pool thread, where the blocking work happens. The answer for a whole language
 * is built from the same verdicts and stored in a second table. One mutex guards both tables and
 * is held for table access only, never during a synthesiser call.
 */
#include "speech/system/system_voice_language_check.h"

#include "speech/system/language_samples.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace lumavoce {

namespace {

// Uses the sample's language and not the requested tag, so reading languages that share a sample,
// such as "de-AT" and "de-DE", share one decision.
QString keyOf(const QString& voiceIdentifier, const LanguageSample& sample)
{
    return voiceIdentifier + u'\n' + sample.language;
}

} // namespace

QList<SystemVoiceCandidate> systemVoiceCandidates(const QList<SystemVoiceDescription>& voices)
{
    QList<SystemVoiceCandidate> candidates;
    // A voice declaring two languages yields two candidates with the same identifier, which is why
    // callers remove duplicates after ranking. A voice declaring none yields nothing.
    for (const SystemVoiceDescription& voice : voices) {
        for (const SystemVoiceLanguage& language : voice.languages)
            candidates.append(
                {voice.identifier, voice.name, language.tag, language.quality, voice.isNovelty, voice.isPersonal});
    }
    return candidates;
}

const std::shared_ptr<SystemVoiceLanguageCheck>& SystemVoiceLanguageCheck::shared()
{
    // Has to be owned by a shared_ptr, because the background jobs call shared_from_this().
    static const auto check = std::make_shared<SystemVoiceLanguageCheck>();
    return check;
}

std::optional<SystemVoiceReading> SystemVoiceLanguageCheck::decided(const QString& voiceIdentifier,
                                                                    const QString& language) const
{
    const std::optional<LanguageSample> sample = languageSampleFor(language);
    if (!sample)
        return SystemVoiceReading{true, {}, false};
    std::lock_guard lock(m_mutex);
    const auto found = m_decisions.constFind(keyOf(voiceIdentifier, *sample));
    if (found == m_decisions.cend())
        return std::nullopt;
    return *found;
}

void SystemVoiceLanguageCheck::decide(const QStringList& voiceIdentifiers, const QString& language,
                                      const SystemSpeechSynthesizer& synthesizer)
{
    const std::optional<LanguageSample> sample = languageSampleFor(language);
    if (!sample)
        return;
    for (const QString& voice : voiceIdentifiers) {
        const QString key = keyOf(voice, *sample);
        {
            // The lock ends with this block, so other threads can read decisions while the sample
            // is processed.
            std::lock_guard lock(m_mutex);
            if (m_decisions.contains(key))
                continue;
        }
        // Outside the lock: another thread deciding the same voice meanwhile reaches the same
        // decision.
        const std::optional<QStringList> switches = synthesizer.languageSwitches(voice, sample->text);
        SystemVoiceReading reading;
        reading.unloadable = !switches.has_value();
        reading.switches = switches.value_or(QStringList());
        // No list means the voice did not load, and an empty list means it reads the sample. A
        // list such as "en", "ja" means it switched away and back, so it does not. All three
        // outcomes are stored and not tried again.
        reading.reads = switches && switches->isEmpty();
        std::lock_guard lock(m_mutex);
        m_decisions.insert(key, reading);
    }
}

QCoro::Task<void> SystemVoiceLanguageCheck::decideInBackground(QStringList voiceIdentifiers, QString language,
                                                               std::shared_ptr<SystemSpeechSynthesizer> synthesizer)
{
    // Also true for an empty voice list or a language without a sample, so neither starts a job.
    const bool known = std::all_of(voiceIdentifiers.cbegin(), voiceIdentifiers.cend(),
                                   [&](const QString& voice) { return decided(voice, language).has_value(); });
    if (known)
        co_return;
    // The job owns what it uses: the awaiting engine may go away before it ends.
    QFuture<void> future = QtConcurrent::run([check = shared_from_this(), voiceIdentifiers, language, synthesizer] {
        check->decide(voiceIdentifiers, language, *synthesizer);
    });
    co_await future;
}

QCoro::Task<bool> SystemVoiceLanguageCheck::languageIsRead(QString language,
                                                           std::shared_ptr<SystemSpeechSynthesizer> synthesizer)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_languages.constFind(language);
        if (found != m_languages.cend())
            co_return *found;
    }
    // Callers that ask before the first answer is stored each start a job of their own; the last
    // one to finish sets the entry.
    QFuture<bool> future = QtConcurrent::run(
        [check = shared_from_this(), language, synthesizer] { return check->findWhetherRead(language, *synthesizer); });
    co_return co_await future;
}

bool SystemVoiceLanguageCheck::findWhetherRead(const QString& language, const SystemSpeechSynthesizer& synthesizer)
{
    QStringList identifiers;
    for (const SystemVoiceCandidate& candidate :
         SpeechLanguagePolicy::rankSystemVoices(systemVoiceCandidates(synthesizer.voices()), language)) {
        if (!identifiers.contains(candidate.id))
            identifiers.append(candidate.id);
    }
    // Decides every voice, not just up to the first that reads, so a later check of the same
    // voices finds them known.
    decide(identifiers, language, synthesizer);
    const bool read = std::any_of(identifiers.cbegin(), identifiers.cend(), [&](const QString& voice) {
        const std::optional<SystemVoiceReading> reading = decided(voice, language);
        return reading && reading->reads;
    });
    // Locked only now, because decide() and decided() take the same non-recursive mutex and would
    // deadlock under it. With no matching voice the stored answer is false.
    std::lock_guard lock(m_mutex);
    m_languages.insert(language, read);
    return read;
}

} // namespace lumavoce
