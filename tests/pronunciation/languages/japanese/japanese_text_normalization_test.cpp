#include "japanese_fixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumavoce {
namespace {

using J = JapaneseFrontendError;

struct Outcome {
    std::optional<QString> text;
    std::optional<J> error;
};

Outcome normalize(const QString& text, const QHash<QString, QString>& extensions = {})
{
    const auto result = JapaneseLegacyFrontend::normalizeText(text, extensions);
    if (result)
        return {*result, std::nullopt};
    return {std::nullopt, frontendError(result)};
}

TEST(JapaneseTextNormalization, BoundsCleansAndReadsNumbers)
{
    struct Case {
        const char* name;
        QString text;
        QHash<QString, QString> extensions;
        std::optional<QString> expected;
        std::optional<J> error;
    };
    const QHash<QString, QString> unrelated{{u"＆"_qs, u"アンド"_qs}};
    const Case cases[] = {
        {"range", u"10〜20"_qs, unrelated, u" じゅうから にじゅう"_qs, {}},
        {"fullwidth tilde range", u"3～5"_qs, {}, u" さんから ご"_qs, {}},
        {"tilde before a letter kept", u"ね〜"_qs, {}, u"ね〜"_qs, {}},
        {"fullwidth thousand", u"１０００"_qs, {}, u" せん"_qs, {}},
        {"eleven thousand", u"11000"_qs, {}, u" いちまんいっせん"_qs, {}},
        {"ten million", u"10000000"_qs, {}, u" いっせんまん"_qs, {}},
        {"hundred million", u"100000000"_qs, {}, u" いちおく"_qs, {}},
        {"odd readings", u"3608"_qs, {}, u" さんぜんろっぴゃくはち"_qs, {}},
        {"zero", u"0"_qs, {}, u" ゼロ"_qs, {}},
        {"zeros", u"000"_qs, {}, u" ゼロ"_qs, {}},
        {"ten digits", u"1234567890"_qs, {}, u" いち に さん よん ご ろく なな はち きゅう ゼロ"_qs, {}},
        {"digits inside text", u"猫が2匹"_qs, {}, u"猫が に匹"_qs, {}},
        {"extensions in key order", u"ab"_qs, {{u"b"_qs, u"c"_qs}, {u"a"_qs, u"b"_qs}}, u"cc"_qs, {}},
        {"tab and line break kept", u"猫\t犬\n"_qs, {}, u"猫\t犬\n"_qs, {}},
        {"4096 units", QString(4096, u'あ'), {}, QString(4096, u'あ'), {}},
        {"Arabic-Indic digits", u"١٢"_qs, {}, {}, J::unsupportedText},
        {"empty", QString(), {}, {}, J::inputTooLong},
        {"4097 units", QString(4097, u'あ'), {}, {}, J::inputTooLong},
        {"output over 49152 bytes", QString(4096, u'a'), {{u"a"_qs, u"あああああああ"_qs}}, {}, J::inputTooLong},
        {"zero-width joiner", u"猫\u200d犬"_qs, {}, {}, J::unsupportedText},
        {"soft hyphen", u"猫\u00ad犬"_qs, {}, {}, J::unsupportedText},
        {"emoji", u"猫😀"_qs, {}, {}, J::unsupportedText},
        {"NUL", QString(u"猫\0"_qs), {}, {}, J::unsupportedText},
        {"lone surrogate", u"猫"_qs + QChar(0xD800), {}, {}, J::unsupportedText},
    };
    for (const Case& c : cases) {
        const Outcome outcome = normalize(c.text, c.extensions);
        EXPECT_EQ(outcome.text, c.expected) << c.name;
        EXPECT_EQ(outcome.error, c.error) << c.name;
    }
}

TEST(JapaneseTextNormalization, NumberReadingRefusesWhatIsNotAsciiDigits)
{
    EXPECT_EQ(JapaneseLegacyFrontend::numberReading(u"1000"_qs).value(), u"せん"_qs);
    EXPECT_EQ(JapaneseLegacyFrontend::fourDigitReading(1000, false), u"いっせん"_qs);
    EXPECT_EQ(JapaneseLegacyFrontend::fourDigitReading(0, true), QString());
    for (const QString& refused : {QString(), u"12a"_qs, u"١"_qs, QString(4097, u'1')})
        EXPECT_FALSE(JapaneseLegacyFrontend::numberReading(refused)) << refused.size();
    EXPECT_TRUE(JapaneseLegacyFrontend::numberReading(QString(4096, u'1')));
}

TEST(JapaneseTextNormalization, StopsWhenCancelled)
{
    CancellationToken token;
    token.cancel();
    const auto result = JapaneseLegacyFrontend::normalizeText(u"猫"_qs, {}, token);
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(result.error()));
}

TEST(JapaneseResources, DecodeChecksSchemaIdentityAndSizes)
{
    const QByteArray bytes = japaneseResourceBytes();
    ASSERT_FALSE(bytes.isEmpty());
    const QJsonObject original = QJsonDocument::fromJson(bytes).object();
    const auto decoded = JapaneseLegacyFrontend::decodeResources(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->maximumWordUTF8, 12); // "ねこいぬ" and "カタカナ"
    EXPECT_EQ(decoded->extensions.size(), 16);

    auto changed = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject object = original;
        change(object);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    auto resizeMapping = [](QJsonObject& o, int size) {
        QJsonObject mapping = o["mapping"].toObject();
        while (mapping.size() > size)
            mapping.erase(mapping.begin());
        for (int i = 0; mapping.size() < size; ++i)
            mapping.insert(QString("extra%1").arg(i), "a");
        o["mapping"] = mapping;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        bool decodes;
    };
    QJsonArray manyWords;
    for (int i = 0; i < 200001; ++i)
        manyWords.append(QString::number(i));
    const Case cases[] = {
        {"164 entries", changed([&](QJsonObject& o) { resizeMapping(o, 164); }), true},
        {"256 entries", changed([&](QJsonObject& o) { resizeMapping(o, 256); }), true},
        {"schema 2", changed([](QJsonObject& o) { o["schema"] = 2; }), false},
        {"schema as text", changed([](QJsonObject& o) { o["schema"] = "1"; }), false},
        {"other identity", changed([](QJsonObject& o) { o["identity"] = "misaki-0.9.4-cutlet-unidic-3.1.1"; }), false},
        {"163 entries", changed([&](QJsonObject& o) { resizeMapping(o, 163); }), false},
        {"257 entries", changed([&](QJsonObject& o) { resizeMapping(o, 257); }), false},
        {"15 extensions", changed([](QJsonObject& o) {
             QJsonObject e = o["extensions"].toObject();
             e.erase(e.begin());
             o["extensions"] = e;
         }),
         false},
        {"no words", changed([](QJsonObject& o) { o["words"] = QJsonArray(); }), false},
        {"200001 words", changed([&](QJsonObject& o) { o["words"] = manyWords; }), false},
        {"a word that is not text", changed([](QJsonObject& o) {
             o["words"] = QJsonArray{"猫", 3};
         }),
         false},
        {"a mapping value that is not text", changed([](QJsonObject& o) {
             QJsonObject m = o["mapping"].toObject();
             m["か"] = 1;
             o["mapping"] = m;
         }),
         false},
        {"missing words", changed([](QJsonObject& o) { o.remove("words"); }), false},
        {"4194305 bytes", bytes + QByteArray(4194305 - bytes.size(), ' '), false},
        {"not JSON", "{", false},
    };
    for (const Case& c : cases) {
        const auto result = JapaneseLegacyFrontend::decodeResources(c.bytes);
        EXPECT_EQ(bool(result), c.decodes) << c.name;
        if (!result) {
            EXPECT_EQ(result.error(), J::invalidAsset) << c.name;
        }
    }
}

} // namespace
} // namespace lumavoce
