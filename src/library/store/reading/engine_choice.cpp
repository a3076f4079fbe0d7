// Which engines read a book: the decision by the plan's reading language, and the engines of the
// installed optional packs; a book read with a pack under removal moves onto the system voice.

#include "library/store/reading/book_reading.h"

#include "library/store/packs/language_packs.h"
#include "library/store/packs/pack_for_language.h"
#include "library/store/reading/unreadable_language_notice.h"
#include "playback/continuous_player.h"
#include "reader/start/reading_start_policy.h"
#include "speech/engine/speech_error.h"
#include "speech/engine/speech_failure_reason.h"
#include "speech/engine/unresolved_language_engine.h"

namespace lumavoce {

namespace {

const QString choiceNotice =
    QStringLiteral("This book's language information needs a choice. Open Settings → Reading → Book language.");
const QString mandarinInstallNotice =
    QStringLiteral("Install Yunxi in Settings → Languages for offline neural "
                   "Mandarin. Using an installed Mandarin system voice if available.");
const QString packInstallNotice = QStringLiteral("Install this language in Settings → Languages for offline neural "
                                                 "speech. Using a matching installed system voice if available.");
const QString systemVoiceNotice =
    QStringLiteral("This reading language uses a matching installed system voice if available.");
const QString packRemovedNotice =
    QStringLiteral("The installed voice pack was removed. Reading can use a matching system voice if one is "
                   "installed. You can reinstall the pack in Settings → Languages.");

QString naturalVoiceMissingNotice()
{
    return lumavoce::message(SpeechFailureReason::voiceNotInstalled)
        + QStringLiteral(" Until then, the system voice reads.");
}

} // namespace

QCoro::Task<Result<SpeechEngineChoice, CancellationError>> BookReading::chooseSpeechEngine(ReadingPlan plan,
                                                                                           CancellationToken token)
{
    const ResolvedReadingLanguage language = SpeechLanguagePolicy::resolveReadingLanguage(plan.languageMetadata);
    switch (language.kind) {
    case ResolvedReadingLanguage::Kind::english: {
        TTSEngineRef english = m_services.englishEngine();
        // Without the neural English voice the system voice reads alone.
        if (!english)
            co_return SpeechEngineChoice{m_services.systemEngine(QStringLiteral("en-US")), nullptr, std::nullopt,
                                         std::nullopt};
        // A model that is not installed is known before the first Play and stays missing: the
        // voice that can speak reads from the start, so the saved position names the engine that
        // produced the audio and a relaunch resumes inside the passage. The natural voice takes
        // over at the first opening after its model is installed.
        if (!m_services.englishVoiceInstalled())
            co_return SpeechEngineChoice{m_services.systemEngine(QStringLiteral("en-US")), nullptr,
                                         naturalVoiceMissingNotice(), std::nullopt};
        co_return SpeechEngineChoice{std::move(english), m_services.systemEngine(QStringLiteral("en-US")), std::nullopt,
                                     std::nullopt};
    }
    case ResolvedReadingLanguage::Kind::choiceRequired:
    case ResolvedReadingLanguage::Kind::unusable:
        co_return SpeechEngineChoice{std::make_shared<UnresolvedLanguageEngine>(), nullptr, choiceNotice, std::nullopt};
    case ResolvedReadingLanguage::Kind::mandarin:
    case ResolvedReadingLanguage::Kind::other: {
        const bool mandarin = language.kind == ResolvedReadingLanguage::Kind::mandarin;
        const QString tag = mandarin ? QStringLiteral("zh-CN") : language.tag;
        auto looking = m_parts.packs.engineFor(tag, token);
        auto pack = co_await std::move(looking);
        if (!pack)
            co_return fail(CancellationError{});
        // The installed pack reads, with the system voice of the language as fallback.
        if (*pack)
            co_return SpeechEngineChoice{std::move(*pack), m_services.systemEngine(tag), {}, {}};
        // A language no installed voice really reads is not read at all (espeak-ng's Japanese
        // voice would call every kanji "Chinese letter"): the reader says so instead.
        const QPointer<BookReading> self(this);
        auto checking = m_services.systemVoiceReads(tag);
        const bool readable = co_await std::move(checking);
        if (!self || token.isCancelled())
            co_return fail(CancellationError{});
        // Settings → Languages is named only when this build offers a pack for the language there.
        const bool offered = m_parts.packs.offers(tag);
        if (!readable) {
            // Installing a system voice would not help: one is there and cannot read the text.
            const QString reason = unreadableLanguageNotice(tag, offered);
            co_return SpeechEngineChoice{m_services.systemEngine(tag), nullptr, reason, reason};
        }
        QString notice = !offered ? systemVoiceNotice : mandarin ? mandarinInstallNotice : packInstallNotice;
        co_return SpeechEngineChoice{m_services.systemEngine(tag), nullptr, std::move(notice), std::nullopt};
    }
    }
    co_return SpeechEngineChoice{m_services.systemEngine(QStringLiteral("en-US")), nullptr, std::nullopt, std::nullopt};
}

void BookReading::readWithoutPack(const QString& packID)
{
    ContinuousPlayer& player = m_parts.player;
    const auto& plan = player.plan();
    if (!plan)
        return;
    const auto tag = LanguagePacks::packTagFor(SpeechLanguagePolicy::resolveReadingLanguage(plan->languageMetadata));
    if (!tag || packIDFor(*tag) != packID)
        return;
    // The book read with this pack moves onto the system voice where it is.
    const ReadingPlan loaded = *plan;
    const bool finished = player.state() == PlaybackState::completed;
    saveLatestPosition();
    const QList<qint64> chapters = player.chapterStartSegmentIndices();
    const qint64 segment = player.segmentIndex();
    const float rate = player.rate();
    const qint64 readingStart =
        m_readerPresentation ? ReadingStartPolicy::startSegmentIndex(*m_readerPresentation, loaded) : 0;
    player.load({.plan = loaded,
                 .startIndex = segment,
                 .isFinished = finished,
                 .readingStartIndex = readingStart,
                 .engine = m_services.systemEngine(*tag),
                 .rate = rate,
                 .fallbackNotice = packRemovedNotice});
    player.setChapterStartSegmentIndices(chapters);
    saveLatestPosition();
}

} // namespace lumavoce
