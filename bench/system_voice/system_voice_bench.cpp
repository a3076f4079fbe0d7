// The system voice on a 480-unit English segment: real-time factor and time to first sample of
// our engine (through the espeak-ng service) against the espeak-ng command writing the same text
// to a WAV file, in one run so the ratio compares like with like.
//
// Cold start: the first utterance of this fresh process, from the start of main (engine and
// voice set-up included) to its first sample, against the espeak-ng command's first byte on
// standard output (`espeak-ng --stdout`, a fresh process every time). Warm: the later
// utterances, from the request to the first sample.
//
// Run by hand: bench_system_voice [repetitions]

#include "platform/synth/system_speech_synthesizer.h"
#include "speech/system/system_tts_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <cstdio>
#include <vector>

namespace {

using namespace lumavoce;

QString segment()
{
    const QString sentence = QStringLiteral("The lighthouse keeper climbed the narrow stairs every evening, ");
    QString text;
    while (text.size() + sentence.size() <= 479)
        text += sentence;
    text += QString(479 - text.size(), u'a');
    text += u'.';
    return text;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wraps the real synthesiser to time the first buffer of each utterance.
class TimedSynthesizer final : public SystemSpeechSynthesizer {
public:
    explicit TimedSynthesizer(std::shared_ptr<SystemSpeechSynthesizer> inner)
        : m_inner(std::move(inner))
    {
    }
    QList<SystemVoiceDescription> voices() const override { return m_inner->voices(); }
    SpeechRateRange rateRange() const override { return m_inner->rateRange(); }
    std::optional<QStringList> languageSwitches(const QString& voice, const QString& text) const override
    {
        return m_inner->languageSwitches(voice, text);
    }
    void write(const SynthesisUtterance& utterance, SynthesisBufferCallback callback) override
    {
        clock.start();
        firstSampleMs = -1;
        firstSampleSinceStartMs = -1;
        m_inner->write(utterance, [this, callback](const SynthesizedAudioBuffer& buffer) {
            if (buffer.frameLength > 0 && firstSampleMs.load() < 0) {
                firstSampleMs = double(clock.nsecsElapsed()) / 1e6;
                firstSampleSinceStartMs = double(processClock.nsecsElapsed()) / 1e6;
            }
            callback(buffer);
        });
    }
    void stopSpeaking() override { m_inner->stopSpeaking(); }

    QElapsedTimer clock;
    // Started at the top of main.
    QElapsedTimer processClock;
    std::atomic<double> firstSampleMs{-1};
    std::atomic<double> firstSampleSinceStartMs{-1};

private:
    std::shared_ptr<SystemSpeechSynthesizer> m_inner;
};

// Milliseconds from starting `espeak-ng --stdout` on the text to its first byte on standard
// output and to its first byte of audio (past the 44-byte WAV header); nothing when it fails.
std::optional<std::pair<double, double>> commandFirstBytes(const QString& text)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("espeak-ng"),
                  {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("--stdout"), text});
    double firstByte = -1, firstAudio = -1;
    qint64 received = 0;
    while (firstAudio < 0 && process.waitForReadyRead(60000)) {
        received += process.readAllStandardOutput().size();
        if (firstByte < 0 && received > 0)
            firstByte = double(clock.nsecsElapsed()) / 1e6;
        if (received > 44)
            firstAudio = double(clock.nsecsElapsed()) / 1e6;
    }
    process.waitForFinished(60000);
    if (firstByte < 0 || firstAudio < 0 || process.exitCode() != 0)
        return std::nullopt;
    return std::pair{firstByte, firstAudio};
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer processClock;
    processClock.start();
    QCoreApplication application(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString text = segment();

    auto timed = std::make_shared<TimedSynthesizer>(makeSystemSpeechSynthesizer());
    timed->processClock = processClock;
    SystemTTSEngine engine(QStringLiteral("en-US"), timed);
    const QString voiceID = engine.availableVoices().value(0).id;
    if (voiceID.isEmpty()) {
        std::fprintf(stderr, "no English system voice\n");
        return 1;
    }

    std::vector<double> engineRtf, engineFirst, commandRtf, commandFirst;
    double coldFirst = -1;
    // The first utterance is the cold one; the warm figures come from the others (or from it
    // when there is only one run).
    for (int run = 0; run < repetitions + 1; ++run) {
        std::optional<Result<TTSAudioChunk, EngineError>> result;
        QElapsedTimer wall;
        wall.start();
        auto store = [](QCoro::Task<Result<TTSAudioChunk, EngineError>> task,
                        std::optional<Result<TTSAudioChunk, EngineError>>* out) -> QCoro::Task<void> {
            out->emplace(co_await std::move(task));
        };
        auto stored = store(engine.synthesize({text, std::nullopt, 1.0f}), &result);
        QDeadlineTimer deadline(60000);
        while (!result && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        if (!result || !result->hasValue()) {
            std::fprintf(stderr, "synthesis failed\n");
            return 1;
        }
        const double audio = result->value().samples.size() / result->value().sampleRate;
        if (run == 0) {
            coldFirst = timed->firstSampleSinceStartMs.load();
            if (repetitions > 1)
                continue;
        }
        engineRtf.push_back(seconds / audio);
        engineFirst.push_back(timed->firstSampleMs.load());

        // The command writes the whole file before it exits, so its first sample is only
        // available at the end.
        QTemporaryDir folder;
        const QString wav = folder.filePath(QStringLiteral("segment.wav"));
        QElapsedTimer commandWall;
        commandWall.start();
        QProcess process;
        process.start(QStringLiteral("espeak-ng"),
                      {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), wav, text});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            std::fprintf(stderr, "espeak-ng command failed\n");
            return 1;
        }
        const double commandSeconds = double(commandWall.nsecsElapsed()) / 1e9;
        const double commandAudio = double(QFile(wav).size() - 44) / 2.0 / 22050.0;
        commandRtf.push_back(commandSeconds / commandAudio);
        commandFirst.push_back(commandSeconds * 1000.0);
    }

    std::vector<double> commandFirstByte, commandFirstAudio;
    for (int run = 0; run < repetitions; ++run) {
        const auto first = commandFirstBytes(text);
        if (!first) {
            std::fprintf(stderr, "espeak-ng --stdout failed\n");
            return 1;
        }
        commandFirstByte.push_back(first->first);
        commandFirstAudio.push_back(first->second);
    }

    const double ourRtf = median(engineRtf), theirRtf = median(commandRtf);
    const double ourFirst = median(engineFirst), theirFirst = median(commandFirst);
    std::printf("segment: %lld UTF-16 units, %d runs (medians)\n", static_cast<long long>(text.size()), repetitions);
    std::printf("engine:  real-time factor %.4f, first sample after %.1f ms\n", ourRtf, ourFirst);
    std::printf("command: real-time factor %.4f, file written after %.1f ms\n", theirRtf, theirFirst);
    std::printf("ratio engine/command: real-time factor %.2f, time to first sample %.2f\n", ourRtf / theirRtf,
                ourFirst / theirFirst);
    const double stdoutFirstByte = median(commandFirstByte), stdoutFirstAudio = median(commandFirstAudio);
    std::printf("cold start: engine first sample %.1f ms after the process started; warm %.1f ms\n", coldFirst,
                ourFirst);
    std::printf("command --stdout (fresh process): first byte after %.1f ms, first audio byte after %.1f ms\n",
                stdoutFirstByte, stdoutFirstAudio);
    std::printf("ratio engine/command first byte: cold %.2f, warm %.2f\n", coldFirst / stdoutFirstByte,
                ourFirst / stdoutFirstByte);
    return 0;
}
