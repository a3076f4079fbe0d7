// Which system voices the engine offers once it has checked them on a language's sample, with a
// synthesiser whose answers the test decides: a voice that changes language on the sample is
// left out, a voice the synthesiser cannot load too, and each decision is made once.

#include "speech/system/system_tts_engine.h"

#include "speech/engine/speech_error.h"
#include "speech/system/language_samples.h"
#include "support/run_task.h"
#include "support/speech/scripted_synthesizer.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using testing::ScriptedSynthesizer;

QStringList idsOf(const QList<TTSVoice>& voices)
{
    QStringList ids;
    for (const TTSVoice& voice : voices)
        ids.append(voice.id);
    return ids;
}

struct Voices {
    std::shared_ptr<ScriptedSynthesizer> synthesizer = std::make_shared<ScriptedSynthesizer>();
    std::shared_ptr<SystemVoiceLanguageCheck> check = std::make_shared<SystemVoiceLanguageCheck>();

    Voices()
    {
        synthesizer->installed = {
            {"jpx/ja", "Japanese", {{"ja", 95}}, false, false},
            {"ko", "Korean", {{"ko", 95}}, false, false},
            {"x/ko-broken", "Korean (broken)", {{"ko", 99}}, false, false},
            {"gmq/sv", "Swedish", {{"sv", 95}}, false, false},
            {"sit/cmn", "Chinese (Mandarin, latin as English)", {{"cmn", 95}, {"zh", 95}}, false, false},
            {"sit/cmn-Latn-pinyin", "Chinese (Mandarin, latin as Pinyin)", {{"cmn", 95}, {"zh", 95}}, false, false},
        };
        // What espeak-ng's phoneme output marks for these voices on their language's text.
        synthesizer->switches = {{"jpx/ja", {"en", "ja"}}, {"sit/cmn", {"en", "cmn"}}, {"gmq/sv", {"en", "sv"}}};
        synthesizer->unloadable = {"x/ko-broken"};
    }

    std::unique_ptr<SystemTTSEngine> engine(const char* language) const
    {
        return std::make_unique<SystemTTSEngine>(QString::fromLatin1(language), synthesizer,
                                                 SystemTTSEngineOptions{std::chrono::seconds(30), check});
    }
};

TEST(SystemVoiceLanguageCheck, OffersOnlyTheVoicesThatReadTheLanguagesSample)
{
    const struct {
        const char* language;
        QStringList declared;
        QStringList offered;
    } cases[] = {
        {"ja-JP", {"jpx/ja"}, {}},
        {"ko", {"x/ko-broken", "ko"}, {"ko"}},
        {"zh-CN", {"sit/cmn", "sit/cmn-Latn-pinyin"}, {"sit/cmn-Latn-pinyin"}},
        // No sample: what the voice declares is all there is to go by.
        {"sv", {"gmq/sv"}, {"gmq/sv"}},
    };
    const Voices voices;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const auto engine = voices.engine(c.language);
        // Before the check, on the GUI thread, the declared voices (and no call into the synthesiser).
        const int queries = voices.synthesizer->switchQueries.load();
        EXPECT_EQ(idsOf(engine->availableVoices()), c.declared);
        EXPECT_EQ(voices.synthesizer->switchQueries.load(), queries);

        const auto prepared = testing::runTask(engine->prepare());
        ASSERT_TRUE(prepared);
        EXPECT_EQ(prepared->hasValue(), !c.offered.isEmpty());
        if (!prepared->hasValue()) {
            EXPECT_EQ(*prepared->error().as<SpeechError>(), SpeechError::noVoice);
        }
        EXPECT_EQ(idsOf(engine->availableVoices()), c.offered);
    }
    const SystemVoiceReading japanese = *voices.check->decided(QStringLiteral("jpx/ja"), QStringLiteral("ja-JP"));
    EXPECT_EQ(japanese, (SystemVoiceReading{false, {"en", "ja"}, false}));
    EXPECT_TRUE(voices.check->decided(QStringLiteral("x/ko-broken"), QStringLiteral("ko"))->unloadable);
}

TEST(SystemVoiceLanguageCheck, DecidesEachVoiceOncePerLanguageSample)
{
    const Voices voices;
    ASSERT_TRUE(testing::runTask(voices.engine("ko")->prepare()));
    const int queries = voices.synthesizer->switchQueries.load();
    EXPECT_EQ(queries, 2);

    // Another engine, another tag with the same sample, a repeated preparation: nothing new.
    const auto again = voices.engine("ko-KR");
    ASSERT_TRUE(testing::runTask(again->prepare()));
    ASSERT_TRUE(testing::runTask(again->prepare()));
    EXPECT_EQ(voices.synthesizer->switchQueries.load(), queries);
    EXPECT_EQ(idsOf(again->availableVoices()), QStringList{"ko"});

    // A voice installed since is checked when it first shows up.
    voices.synthesizer->installed.append({"ko-new", "Korean (new)", {{"ko", 50}}, false, false});
    ASSERT_TRUE(testing::runTask(again->prepare()));
    EXPECT_EQ(voices.synthesizer->switchQueries.load(), queries + 1);
    EXPECT_EQ(idsOf(again->availableVoices()), (QStringList{"ko", "ko-new"}));
}

TEST(SystemVoiceLanguageCheck, AnswersWhetherAnyVoiceReadsALanguageOncePerLanguage)
{
    const Voices voices;
    const struct {
        const char* language;
        bool read;
    } cases[] = {{"ja-JP", false}, {"ko", true}, {"zh-CN", true}, {"sv", true}, {"fr", false}};
    for (const auto& c : cases) {
        const auto read =
            testing::runTask(voices.check->languageIsRead(QString::fromLatin1(c.language), voices.synthesizer));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.read) << c.language;
    }
    // Kept: a voice installed since does not change the answer within the process.
    const int queries = voices.synthesizer->switchQueries.load();
    voices.synthesizer->installed.append({"jpx/ja-new", "Japanese (new)", {{"ja", 99}}, false, false});
    const auto again = testing::runTask(voices.check->languageIsRead(QStringLiteral("ja-JP"), voices.synthesizer));
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    EXPECT_EQ(voices.synthesizer->switchQueries.load(), queries);
}

TEST(SystemVoiceLanguageCheck, SynthesisWithoutPreparationChecksFirst)
{
    const Voices voices;
    const auto japanese = voices.engine("ja-JP");
    const auto refused =
        testing::runTask(japanese->synthesize({QStringLiteral("老人は川に沿って"), std::nullopt, 1.0f}));
    ASSERT_TRUE(refused);
    ASSERT_FALSE(refused->hasValue());
    EXPECT_EQ(*refused->error().as<SpeechError>(), SpeechError::noVoice);
    // A voice named by the request is refused as well.
    const auto named =
        testing::runTask(japanese->synthesize({QStringLiteral("老人は川に沿って"), QStringLiteral("jpx/ja"), 1.0f}));
    ASSERT_TRUE(named);
    EXPECT_EQ(*named->error().as<SpeechError>(), SpeechError::unavailable);
    EXPECT_TRUE(voices.synthesizer->utterances.isEmpty());

    const auto mandarin = voices.engine("zh-CN");
    const auto spoken = testing::runTask(mandarin->synthesize({QStringLiteral("老人沿着河边"), std::nullopt, 1.0f}));
    ASSERT_TRUE(spoken);
    ASSERT_TRUE(spoken->hasValue());
    ASSERT_EQ(voices.synthesizer->utterances.size(), 1);
    EXPECT_EQ(voices.synthesizer->utterances[0].voiceIdentifier, "sit/cmn-Latn-pinyin");
}

TEST(LanguageSamples, ChineseIsToldApartByWhatIsSpoken)
{
    const struct {
        const char* language;
        std::optional<QString> sample;
    } cases[] = {
        {"zh-CN", "zh"},  {"zh", "zh"},          {"zh-Hans", "zh"},     {"zh-TW", "zh-Hant"}, {"zh-Hant-TW", "zh-Hant"},
        {"zh-HK", "yue"}, {"zh-Hant-HK", "yue"}, {"yue", "yue"},        {"ja-JP", "ja"},      {"pt-BR", "pt"},
        {"en-GB", "en"},  {"sv", std::nullopt},  {"und", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto sample = languageSampleFor(QString::fromLatin1(c.language));
        EXPECT_EQ(sample ? std::optional<QString>(sample->language) : std::nullopt, c.sample) << c.language;
    }
}

} // namespace
} // namespace lumavoce
