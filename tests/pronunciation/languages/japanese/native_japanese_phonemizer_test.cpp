#include "pronunciation/languages/japanese/native_japanese_phonemizer.h"
#include "support/english/english_assets_fixture.h"

#include "foundation/digest.h"
#include "foundation/json.h"
#include "foundation/safe_file.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace lumavoce {
namespace {

using J = JapaneseFrontendError;

template<class T>
std::optional<T> finish(QCoro::Task<T> task)
{
    auto slot = std::make_shared<std::optional<T>>();
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<void> {
        out->emplace(co_await std::move(inner));
    };
    [[maybe_unused]] auto detached = runner(std::move(task), slot);
    QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!slot->has_value() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    EXPECT_TRUE(slot->has_value()) << "task did not finish in time";
    return *slot;
}

QString describe(const EngineError& error)
{
    if (error.isCancellation())
        return "cancelled";
    if (const auto* japanese = error.as<J>()) {
        static const char* const names[] = {"unavailable",        "unsafeAsset",     "invalidAsset",
                                            "inputTooLong",       "unsupportedText", "invalidTokenization",
                                            "unsupportedReading", "invalidChunks"};
        return names[int(*japanese)];
    }
    if (error.is<JsonError>())
        return "json";
    if (error.is<SafeFileError>())
        return "file";
    return "other";
}

template<class T>
QString outcome(const std::optional<Result<T, EngineError>>& result)
{
    if (!result)
        return "unfinished";
    return *result ? QString("ok") : describe(result->error());
}

class FixedAnalyser final : public JapaneseAnalyser {
public:
    explicit FixedAnalyser(std::optional<QByteArray> answer)
        : m_answer(std::move(answer))
    {
    }
    std::optional<QByteArray> analyse(const QByteArray&) override { return m_answer; }

private:
    std::optional<QByteArray> m_answer;
};

class JapanesePhonemizer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath("Japanese/UniDic"));
        for (const char* name : {"char.bin", "dicrc", "matrix.bin", "sys.dic", "unk.dic"})
            install(QString(LUMAVOCE_FIXTURE_DIR "/mecab-unidic/") + name, QString("Japanese/UniDic/") + name);
        install(LUMAVOCE_FIXTURE_DIR "/japanese/Japanese/cutlet.json", "Japanese/cutlet.json");
    }

    void install(const QString& from, const QString& to)
    {
        QFile source(from);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        QFile target(folder.filePath(to));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(bytes);
        pins.insert(to, JapaneseResourcePins::Asset{bytes.size(), hexDigest(sha256(bytes)).toLatin1()});
    }

    // Replaces a file with a new one of the same bytes.
    void recreate(const QString& relative)
    {
        QFile source(folder.filePath(relative));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        source.close();
        QFile::remove(folder.filePath(relative));
        QFile target(folder.filePath(relative));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(bytes);
    }

    std::shared_ptr<NativeJapanesePhonemizer> make(JapaneseAnalyserOpener opener = openMecabAnalyser,
                                                   bool withEnglish = true)
    {
        std::optional<EnglishPronunciation> english;
        if (withEnglish) {
            english = [calls = englishCalls](QString word,
                                             CancellationToken) -> QCoro::Task<Result<QString, EngineError>> {
                calls->append(word);
                co_return word == u"cat" ? u"kˈæt"_qs : u"dˈɔɡ"_qs;
            };
        }
        return std::make_shared<NativeJapanesePhonemizer>(QUrl::fromLocalFile(folder.path()), english, pins,
                                                          std::move(opener));
    }

    QTemporaryDir folder;
    QMap<QString, JapaneseResourcePins::Asset> pins;
    std::shared_ptr<QStringList> englishCalls = std::make_shared<QStringList>();
};

TEST_F(JapanesePhonemizer, ReadsASentenceWithALatinWordEndToEnd)
{
    auto phonemizer = make();
    const auto chunks = finish(phonemizer->phonemize(u"猫はcatです。cat cat"_qs, {}));
    ASSERT_EQ(outcome(chunks), "ok");
    EXPECT_EQ(**chunks, (QStringList{u"neko wa kˈæt desɨ. kˈæt kˈæt"_qs}));
    EXPECT_EQ(*englishCalls, QStringList{u"cat"_qs});

    const auto numbers = finish(phonemizer->phonemize(u"猫が2"_qs, {}));
    ASSERT_EQ(outcome(numbers), "ok");
    EXPECT_EQ(**numbers, (QStringList{u"neko ɡa ɲi"_qs}));
}

TEST_F(JapanesePhonemizer, ReadsALatinWordThroughTheEnglishPhonemizer)
{
    // The real analyser and the English phonemizer over fixture assets, in its US dialect.
    english_assets::AssetsFixture english;
    auto phonemizer = std::make_shared<NativeJapanesePhonemizer>(
        QUrl::fromLocalFile(folder.path()), NativeJapanesePhonemizer::englishHelper(english.phonemizer()), pins);
    const auto chunks = finish(phonemizer->phonemize(u"猫はcatです。"_qs, {}));
    ASSERT_EQ(outcome(chunks), "ok");
    EXPECT_EQ(**chunks, (QStringList{u"neko wa kˈæt desɨ."_qs}));

    // Its errors reach the Japanese front end's caller unchanged.
    auto unprepared = std::make_shared<NativeJapanesePhonemizer>(
        QUrl::fromLocalFile(folder.path()),
        NativeJapanesePhonemizer::englishHelper(
            std::make_shared<NativeEnglishPhonemizer>(folder.filePath(u"absent"_qs), G2PExpectedAssets{})),
        pins);
    const auto refused = finish(unprepared->phonemize(u"猫はcatです。"_qs, {}));
    ASSERT_TRUE(refused && !*refused);
    const auto* own = (*refused).error().as<NativeEnglishPhonemizerError>();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->kind, NativeEnglishPhonemizerError::Kind::assetsUnavailable);
}

TEST_F(JapanesePhonemizer, PreparesOnceAndRecoversFromARepairedPack)
{
    int opened = 0;
    auto counting = [&](const QString& path) {
        ++opened;
        return openMecabAnalyser(path);
    };
    auto phonemizer = make(counting);
    EXPECT_EQ(outcome(finish(phonemizer->prepare({}))), "ok");
    QFile::remove(folder.filePath("Japanese/cutlet.json"));
    EXPECT_EQ(outcome(finish(phonemizer->prepare({}))), "ok"); // opens no file
    EXPECT_EQ(opened, 1);

    // Unprepared instances: a broken pack fails, the repaired one prepares.
    auto broken = make(counting);
    EXPECT_EQ(outcome(finish(broken->prepare({}))), "unsafeAsset");
    install(LUMAVOCE_FIXTURE_DIR "/japanese/Japanese/cutlet.json", "Japanese/cutlet.json");
    EXPECT_EQ(outcome(finish(broken->prepare({}))), "ok");
}

TEST_F(JapanesePhonemizer, RefusesADictionaryTheAnalyserRefusesOrThatChangedUnderIt)
{
    int opened = 0;
    auto refusing = make([&](const QString&) -> std::unique_ptr<JapaneseAnalyser> {
        ++opened;
        return nullptr;
    });
    EXPECT_EQ(outcome(finish(refusing->phonemize(u"猫"_qs, {}))), "invalidAsset");
    EXPECT_EQ(opened, 1); // after all six files verified

    auto swapped = make([&](const QString& path) {
        recreate("Japanese/UniDic/sys.dic");
        return openMecabAnalyser(path);
    });
    EXPECT_EQ(outcome(finish(swapped->prepare({}))), "invalidAsset");

    pins["Japanese/UniDic/unk.dic"].sha256 = QByteArray(64, '0');
    EXPECT_EQ(outcome(finish(make()->prepare({}))), "invalidAsset");

    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(outcome(finish(make()->prepare(cancelled))), "cancelled");
}

TEST_F(JapanesePhonemizer, RefusesCraftedAnalyses)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> answer;
        QString expected;
    };
    const Case cases[] = {
        {"no answer", std::nullopt, "invalidTokenization"},
        {"gap hides a character",
         R"([{"surface":"猫","pron":"ネコ","kana":"ネコ","charType":2,"unknown":false,"startUTF8":3,"lengthUTF8":3}])",
         "invalidTokenization"},
        {"absent start",
         R"([{"surface":"猫","pron":"ネコ","kana":"ネコ","charType":2,"unknown":false,"lengthUTF8":3},{"surface":"犬","pron":"イヌ","kana":"イヌ","charType":2,"unknown":false,"startUTF8":3,"lengthUTF8":3}])",
         "invalidTokenization"},
        {"not decodable", R"([{"surface":"猫","pron":"ネコ","kana":"ネコ","charType":2}])", "json"},
        {"no tokens", "[]", "invalidTokenization"},
        {"exact",
         R"([{"surface":"猫","pron":"ネコ","kana":"ネコ","charType":2,"unknown":false,"startUTF8":0,"lengthUTF8":3},{"surface":"犬","pron":"イヌ","kana":"イヌ","charType":2,"unknown":false,"startUTF8":3,"lengthUTF8":3}])",
         "ok"},
    };
    for (const Case& c : cases) {
        auto phonemizer = make([answer = c.answer](const QString&) { return std::make_unique<FixedAnalyser>(answer); });
        EXPECT_EQ(outcome(finish(phonemizer->phonemize(u"猫犬"_qs, {}))), c.expected) << c.name;
    }
}

TEST_F(JapanesePhonemizer, EnglishReadingsNeedTheEnglishOperation)
{
    auto without = make(openMecabAnalyser, false);
    EXPECT_EQ(outcome(finish(without->phonemize(u"猫はcat"_qs, {}))), "unsupportedText");
    EXPECT_EQ(outcome(finish(without->phonemize(u"猫は。"_qs, {}))), "ok"); // nothing Latin to read

    auto with = make();
    EXPECT_EQ(outcome(finish(with->phonemize(u"dog。猫"_qs, {}))), "ok");
    EXPECT_EQ(*englishCalls, QStringList{u"dog"_qs});
}

} // namespace
} // namespace lumavoce
