// What deciding which system voices read a language costs, per language with a sample, in a fresh
// set of decisions each run: the check alone on a pool thread (espeak-ng loads each candidate
// voice and reads the sample); the engine choice's question, first (the voice list read on a pool
// thread, then the check) and again (answered from the kept answer); and the player's preparation
// of the engine once the voices are decided (the voice list read on the calling thread). Opening a
// book in the language waits for the question. Prints one row per language: the voices offered,
// those refused and why, and the medians.
//
// Run by hand: bench_system_voice_languages [repetitions]

#include "documents/language/speech_voice_locale.h"
#include "speech/system/language_samples.h"
#include "speech/system/system_tts_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using namespace lumavoce;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds from starting the task to its end, spinning the event loop as the GUI thread would.
template<class Start>
std::optional<double> timed(Start start)
{
    QElapsedTimer clock;
    clock.start();
    auto task = start();
    using T = typename decltype(task)::value_type;
    bool done = false;
    auto drive = [](QCoro::Task<T> inner, bool& finished) -> QCoro::Task<void> {
        co_await std::move(inner);
        finished = true;
    };
    auto driving = drive(std::move(task), done);
    QDeadlineTimer deadline(60000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    if (!done)
        return std::nullopt;
    return double(clock.nsecsElapsed()) / 1e6;
}

// The tag a book in the sample's language resolves to.
QString readingLanguageOf(const LanguageSample& sample)
{
    if (sample.language == u"zh")
        return QStringLiteral("zh-CN");
    if (sample.language == u"zh-Hant")
        return QStringLiteral("zh-TW");
    if (sample.language == u"yue")
        return QStringLiteral("zh-HK");
    return sample.language;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const auto synthesizer = makeSystemSpeechSynthesizer();
    // espeak-ng set up once, as the application has before any book opens.
    if (synthesizer->voices().isEmpty()) {
        std::fprintf(stderr, "espeak-ng has no voices\n");
        return 1;
    }

    std::printf("%-8s %-28s %-44s %9s %9s %9s %11s\n", "language", "offered", "refused (language changes)", "check ms",
                "first ms", "again ms", "prepare ms");
    for (const LanguageSample& sample : languageSamples()) {
        const QString language = readingLanguageOf(sample);
        std::vector<double> checks, firsts, agains, prepares;
        QString offered, refused;
        for (int run = 0; run < repetitions; ++run) {
            // Fresh decisions every run: each is the first of its process.
            const auto check = std::make_shared<SystemVoiceLanguageCheck>();
            SystemTTSEngine probe(language, synthesizer, {std::chrono::seconds(30), check});
            QStringList candidates;
            for (const TTSVoice& voice : probe.availableVoices())
                candidates.append(voice.id);
            const auto checked = timed([&] { return check->decideInBackground(candidates, language, synthesizer); });

            // The engine choice's question, first in a process (a pool thread lists the voices and
            // decides) and again (answered at once); then the player's preparation of the engine.
            const auto fresh = std::make_shared<SystemVoiceLanguageCheck>();
            const auto first = timed([&] { return fresh->languageIsRead(language, synthesizer); });
            const auto again = timed([&] { return fresh->languageIsRead(language, synthesizer); });
            SystemTTSEngine engine(language, synthesizer, {std::chrono::seconds(30), fresh});
            const auto prepare = timed([&] { return engine.prepare(); });
            if (!checked || !first || !again || !prepare) {
                std::fprintf(stderr, "%s: timed out\n", qPrintable(language));
                return 1;
            }
            checks.push_back(*checked);
            firsts.push_back(*first);
            agains.push_back(*again);
            prepares.push_back(*prepare);

            QStringList yes, no;
            for (const QString& voice : candidates) {
                const auto reading = check->decided(voice, language);
                if (reading && reading->reads)
                    yes.append(voice);
                else if (reading)
                    no.append(voice + u' '
                              + (reading->unloadable ? QStringLiteral("(unloadable)")
                                                     : u'(' + reading->switches.join(u',') + u')'));
            }
            offered = yes.isEmpty() ? QStringLiteral("none") : yes.join(u' ');
            refused = no.isEmpty() ? QStringLiteral("-") : no.join(u' ');
        }
        std::printf("%-8s %-28s %-44s %9.2f %9.2f %9.3f %11.2f\n", qPrintable(language), qPrintable(offered),
                    qPrintable(refused), median(checks), median(firsts), median(agains), median(prepares));
    }
    return 0;
}
