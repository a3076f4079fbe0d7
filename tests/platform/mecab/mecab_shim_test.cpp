#include "platform/mecab/mecab_shim.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

const std::string dictionary = LUMAVOCE_FIXTURE_DIR "/mecab-unidic";

struct ShimDeleter {
    void operator()(mecab_shim* handle) const { mecab_shim_destroy(handle); }
};
using Shim = std::unique_ptr<mecab_shim, ShimDeleter>;

struct JsonDeleter {
    void operator()(char* json) const { mecab_shim_free(json); }
};
using Json = std::unique_ptr<char, JsonDeleter>;

Shim open(const std::string& folder)
{
    return Shim(mecab_shim_create(folder.c_str()));
}

Json parse(mecab_shim* handle, const std::string& text)
{
    return Json(mecab_shim_parse_json(handle, text.data(), text.size()));
}

std::string repeat(const std::string& piece, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

class MecabShim : public testing::Test {
protected:
    void SetUp() override
    {
        shim = open(dictionary);
        ASSERT_NE(shim, nullptr);
    }
    Shim shim;
};

TEST(MecabShimOpening, RefusesBadPaths)
{
    // A 4096-byte path is handed to MeCab, which cannot open a folder that long; the others are
    // refused before it.
    const std::string paths[] = {"", "fixtures/mecab-unidic", "/" + repeat("b", 4096), "/" + repeat("c", 4095)};
    EXPECT_EQ(mecab_shim_create(nullptr), nullptr);
    for (const std::string& path : paths)
        EXPECT_EQ(open(path), nullptr) << path.size();
}

TEST(MecabShimOpening, AcceptsOnlyOneUtf8DictionaryOfVersion102)
{
    EXPECT_NE(open(dictionary), nullptr);
    EXPECT_EQ(open(dictionary + "-eucjp"), nullptr);
    EXPECT_EQ(open(dictionary + "-missing"), nullptr);

    // The same dictionary with its format version patched.
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    for (const char* name : {"dicrc", "sys.dic", "unk.dic", "char.bin", "matrix.bin"})
        ASSERT_TRUE(QFile::copy(QString::fromStdString(dictionary) + "/" + name, copy.filePath(name)));
    QFile sys(copy.filePath("sys.dic"));
    ASSERT_TRUE(sys.open(QIODevice::ReadWrite));
    ASSERT_TRUE(sys.seek(4));
    ASSERT_EQ(sys.write(QByteArray("\x67\x00", 2)), 2); // 103
    sys.close();
    EXPECT_EQ(open(copy.path().toStdString()), nullptr);
}

TEST(MecabShimOpening, VersionAndNullReleases)
{
    EXPECT_STREQ(mecab_shim_version(), "mecab-0.996-bsd-unidic-2.1.2");
    mecab_shim_destroy(nullptr);
    mecab_shim_free(nullptr);
}

TEST_F(MecabShim, BoundsTheText)
{
    struct Case {
        const char* name;
        std::string text;
        bool analysed;
    };
    const Case cases[] = {
        {"empty", std::string(), false},
        {"49152 bytes", repeat(" ", 49149) + "猫", true},
        {"49153 bytes", repeat(" ", 49150) + "猫", false},
        {"inner NUL", std::string("猫\0犬", 7), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(shim.get(), c.text) != nullptr, c.analysed) << c.name;
    EXPECT_EQ(mecab_shim_parse_json(nullptr, "猫", 3), nullptr);
    EXPECT_EQ(mecab_shim_parse_json(shim.get(), nullptr, 3), nullptr);
}

TEST_F(MecabShim, WritesEachTokenExactly)
{
    struct Case {
        std::string text;
        std::string json;
    };
    // Character classes: 2 kanji, 3 hiragana, 5 Latin letters; the dictionary's "。" and the
    // quote-and-backslash surface fall in the default class 0.
    const Case cases[] = {
        {"猫",
         R"([{"surface":"猫","pron":"ネコ","kana":"ネコ","charType":2,"unknown":false,"startUTF8":0,"lengthUTF8":3}])"},
        {"犬",
         R"([{"surface":"犬","pron":"イ\u0009ヌ","kana":"イヌ,タ\"グ","charType":2,"unknown":false,"startUTF8":0,"lengthUTF8":3}])"},
        {"は",
         R"([{"surface":"は","pron":"ワ","kana":"ハ","charType":3,"unknown":false,"startUTF8":0,"lengthUTF8":3}])"},
        {"好き",
         R"([{"surface":"好き","pron":"スキ","kana":"","charType":2,"unknown":false,"startUTF8":0,"lengthUTF8":6}])"},
        {"。", R"([{"surface":"。","pron":"","kana":"","charType":0,"unknown":false,"startUTF8":0,"lengthUTF8":3}])"},
        {"\"\\",
         R"([{"surface":"\"\\","pron":"","kana":"","charType":0,"unknown":false,"startUTF8":0,"lengthUTF8":2}])"},
        {"  xyz",
         R"([{"surface":"xyz","pron":"","kana":"","charType":5,"unknown":true,"startUTF8":2,"lengthUTF8":3}])"},
        {" ", "[]"},
    };
    for (const Case& c : cases) {
        const Json json = parse(shim.get(), c.text);
        ASSERT_NE(json, nullptr) << c.text;
        EXPECT_EQ(std::string(json.get()), c.json);
    }
}

TEST_F(MecabShim, OffsetsCoverTheTextWithOnlySkippedSpaceBetween)
{
    const std::string text = "  猫は\t犬　です。 xyz";
    const Json json = parse(shim.get(), text);
    ASSERT_NE(json, nullptr);
    const QJsonArray tokens = QJsonDocument::fromJson(QByteArray(json.get())).array();
    ASSERT_EQ(tokens.size(), 6);
    qint64 end = 0;
    for (const auto& value : tokens) {
        const QJsonObject token = value.toObject();
        const qint64 start = token.value("startUTF8").toInteger();
        const qint64 length = token.value("lengthUTF8").toInteger();
        ASSERT_GE(start, end);
        for (const char c : text.substr(end, start - end))
            EXPECT_TRUE(c == ' ' || c == '\t' || c == '\xe3' || c == '\x80') << "gap before " << start;
        EXPECT_EQ(token.value("surface").toString().toStdString(), text.substr(start, length));
        end = start + length;
    }
    EXPECT_EQ(tokens.first().toObject().value("startUTF8").toInteger(), 2);
    EXPECT_EQ(end, qint64(text.size()));
}

TEST_F(MecabShim, CapsTokensAndOutput)
{
    EXPECT_NE(parse(shim.get(), repeat("猫", 8192)), nullptr);
    EXPECT_EQ(parse(shim.get(), repeat("猫", 8193)), nullptr);
    // Each "長" writes two 300-byte fields: 4000 of them pass 2 MiB.
    EXPECT_NE(parse(shim.get(), repeat("長", 3000)), nullptr);
    EXPECT_EQ(parse(shim.get(), repeat("長", 4000)), nullptr);
    // The handle still works after a refusal.
    EXPECT_NE(parse(shim.get(), "猫"), nullptr);
}

} // namespace

namespace {

// Only where Debian's UniDic (3.1.1, not a set-up step) is installed: its field order differs
// from 2.1.2, so this reports what the shim reads there rather than pinning it.
TEST(MecabShimInstalledUniDic, AnalysesASentence)
{
    const QString folder = "/var/lib/mecab/dic/unidic";
    if (!QFile::exists(folder + "/sys.dic"))
        GTEST_SKIP() << "Debian's unidic-mecab is not installed";
    const Shim shim = open(folder.toStdString());
    ASSERT_NE(shim, nullptr);
    const Json json = parse(shim.get(), "猫が好きです。");
    ASSERT_NE(json, nullptr);
    const QJsonArray tokens = QJsonDocument::fromJson(QByteArray(json.get())).array();
    ASSERT_FALSE(tokens.isEmpty());
    const QJsonObject first = tokens.first().toObject();
    EXPECT_EQ(first.value("surface").toString(), "猫");
    RecordProperty("pron", first.value("pron").toString().toStdString());
    RecordProperty("kana", first.value("kana").toString().toStdString());
}

} // namespace
