/*
 * Checks the JSON form of analyser tokens from both sides. Hand-written objects show which fields
 * may be absent and that types are not converted. A real analysis with the fixture dictionary then
 * gives JSON that must decode to known tokens and survive being encoded again.
 */
#include "pronunciation/languages/japanese/japanese_morph_token.h"

#include "platform/mecab/mecab_shim.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lumavoce {
namespace {

TEST(JapaneseMorphToken, DecodesTokenObjects)
{
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    // The offsets may be null or missing, but a missing unknown flag is an error. Types are
    // strict: the text "2" is no number, 1 is no boolean, and 1.5 is no offset.
    const Case cases[] = {
        {"whole",
         R"({"surface":"猫","pron":"ネコ","kana":"ネコ","charType":2,"unknown":false,"startUTF8":0,"lengthUTF8":3})",
         true},
        {"null offsets",
         R"({"surface":"猫","pron":"","kana":"","charType":2,"unknown":true,"startUTF8":null,"lengthUTF8":null})",
         true},
        {"no offsets", R"({"surface":"猫","pron":"","kana":"","charType":2,"unknown":true})", true},
        {"no unknown", R"({"surface":"猫","pron":"","kana":"","charType":2})", false},
        {"null surface", R"({"surface":null,"pron":"","kana":"","charType":2,"unknown":true})", false},
        {"text charType", R"({"surface":"猫","pron":"","kana":"","charType":"2","unknown":true})", false},
        {"number unknown", R"({"surface":"猫","pron":"","kana":"","charType":2,"unknown":1})", false},
        {"fractional offset", R"({"surface":"猫","pron":"","kana":"","charType":2,"unknown":true,"startUTF8":1.5})",
         false},
    };
    for (const Case& c : cases) {
        const auto token = decodeJson<JapaneseMorphToken>(c.json);
        EXPECT_EQ(bool(token), c.decodes) << c.name;
    }
    // Index 1 is the case with null offsets, so the order of the table matters here.
    const auto absent = decodeJson<JapaneseMorphToken>(cases[1].json);
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->startUTF8.has_value());
    EXPECT_FALSE(absent->lengthUTF8.has_value());
}

TEST(JapaneseMorphToken, ReadsTheAnalyserAnswerAndRoundTrips)
{
    // Lets the unique_ptr release the C handle, also when an ASSERT leaves the test early.
    struct Closer {
        void operator()(mecab_shim* h) const { mecab_shim_destroy(h); }
    };
    const std::unique_ptr<mecab_shim, Closer> shim(mecab_shim_create(LUMAVOCE_FIXTURE_DIR "/mecab-unidic"));
    ASSERT_NE(shim, nullptr);
    const std::string text = " 猫は犬";
    char* json = mecab_shim_parse_json(shim.get(), text.data(), text.size());
    ASSERT_NE(json, nullptr);
    // The view borrows the analyser's buffer, so decoding has to come before mecab_shim_free. The
    // tokens are compared after that and must hold their own text.
    const auto tokens = decodeJapaneseMorphTokens(QByteArrayView(json));
    mecab_shim_free(json);
    ASSERT_TRUE(tokens);
    // Offsets are UTF-8 bytes: the space takes byte 0 and each character three, which gives starts
    // of 1, 4 and 7. The tab and the quotation mark in the last readings must come through JSON
    // escaping unharmed.
    const QList<JapaneseMorphToken> expected{
        {"猫", "ネコ", "ネコ", 2, false, 1, 3},
        {"は", "ワ", "ハ", 3, false, 4, 3},
        {"犬", "イ\tヌ", "イヌ,タ\"グ", 2, false, 7, 3},
    };
    EXPECT_EQ(*tokens, expected);
    EXPECT_EQ(decodeJapaneseMorphTokens(encodeJson(expected)).value(), expected);
}

} // namespace
} // namespace lumavoce
