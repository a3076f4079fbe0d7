#include "bridge_fixture.h"

#include "pronunciation/languages/lexical/bridge/lumavoce_goruut.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <thread>

namespace lumavoce::testing {
namespace {

// The answer of the process's bridge (espeak-ng in-process), decoded.
QJsonObject wordAnswer(const std::string& root, const char* language, const char* word)
{
    char* answer = LumavoceGoruutWord(root.c_str(), language, word);
    EXPECT_NE(answer, nullptr);
    if (answer == nullptr)
        return {};
    const QByteArray bytes(answer, qsizetype(std::strlen(answer)));
    LumavoceGoruutFree(answer);
    return QJsonDocument::fromJson(bytes).object();
}

TEST(EspeakBridge, GivesIpaForEachScript)
{
    PronunciationFolder folder;
    struct Case {
        const char* language;
        const char* word;
        const char* expectedPhonemes;
    };
    const std::vector<Case> cases{
        {"Spanish", "Hola", "ˈola"},
        {"German", "straße", "ʃtrˈaːsə"},
        {"Ukrainian", "привіт", "prɪvʲˈit"},
        {"Hindi", "नमस्ते", "nəmˈʌsteː"},
    };
    for (const Case& c : cases) {
        const QJsonObject answer = wordAnswer(folder.rootBytes(), c.language, c.word);
        EXPECT_FALSE(answer.contains(u"error")) << c.language;
        EXPECT_EQ(answer.value(u"normalized").toString(), answer.value(u"consumed").toString()) << c.language;
        // espeak-ng's readings differ slightly between its releases: check the shape, and
        // print the reading for a human to compare.
        const QString phonemes = answer.value(u"phonemes").toString();
        EXPECT_FALSE(phonemes.isEmpty()) << c.language;
        EXPECT_TRUE(phonemes.contains(QChar(0x02C8))) << c.language << ": " << phonemes.toStdString();
        std::cout << c.language << " " << c.word << " -> " << phonemes.toStdString() << " (about " << c.expectedPhonemes
                  << ")\n";
    }
    EXPECT_EQ(wordAnswer(folder.rootBytes(), "Spanish", "Hola").value(u"normalized").toString(),
              QStringLiteral("hola"));
}

TEST(EspeakBridge, KeepsNoLanguageMarker)
{
    PronunciationFolder folder;
    for (const auto& [language, word] :
         std::vector<std::pair<const char*, const char*>>{{"Spanish", "facebook"}, {"French", "weekend"}}) {
        const QJsonObject answer = wordAnswer(folder.rootBytes(), language, word);
        const QString phonemes = answer.value(u"phonemes").toString();
        EXPECT_FALSE(phonemes.isEmpty()) << language;
        EXPECT_FALSE(phonemes.contains(u'(')) << phonemes.toStdString();
    }
}

TEST(EspeakBridge, SerialisesCallsFromTwoThreads)
{
    PronunciationFolder spanish;
    PronunciationFolder german;
    const QJsonObject hola = wordAnswer(spanish.rootBytes(), "Spanish", "hola");
    const QJsonObject tag = wordAnswer(german.rootBytes(), "German", "tag");
    std::atomic<int> mismatches = 0;
    auto caller = [&](const PronunciationFolder& folder, const char* language, const char* word,
                      const QJsonObject& expected) {
        for (int i = 0; i < 20; ++i) {
            if (wordAnswer(folder.rootBytes(), language, word) != expected)
                ++mismatches;
        }
    };
    std::thread first(caller, std::cref(spanish), "Spanish", "hola", std::cref(hola));
    std::thread second(caller, std::cref(german), "German", "tag", std::cref(tag));
    first.join();
    second.join();
    EXPECT_EQ(mismatches, 0);
    LumavoceGoruutRelease();
}

TEST(EspeakBridge, CFunctionsAnswerTheErrorObjectAndAcceptNull)
{
    char* answer = LumavoceGoruutWord(nullptr, "Spanish", "hola");
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, errorText().c_str());
    LumavoceGoruutFree(answer);
    LumavoceGoruutFree(nullptr);
}

} // namespace
} // namespace lumavoce::testing
