/*
 * Checks the generated Mandarin resource: its size and digest against the program's pins, a second
 * run of the Python generator, the readings it gives, and its word cuts against those of jieba.
 * One helper reads the raw bytes. Another loads them once and shares the resulting frontend among
 * the tests that ask for readings or routes. Two tests start a Python process, so they depend on
 * the paths passed in as LUMAVOCE_ macros.
 */
#include "foundation/digest.h"
#include "pronunciation/languages/mandarin/mandarin_legacy_frontend.h"
#include "speech/mandarin/mandarin_installed_assets.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iconv.h>

namespace lumavoce {
namespace {

const QString generatedFile = QStringLiteral(LUMAVOCE_GENERATED_DIR "/mandarin/mandarin-book-native-v2.json");

// A file that cannot be opened is recorded as a test failure, and the read then yields an empty
// array. Callers carry on with zero bytes, so their own comparisons fail as well.
QByteArray generatedBytes()
{
    QFile file(generatedFile);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing " << generatedFile.toStdString();
    return file.readAll();
}

const MandarinLegacyFrontend& generated()
{
    // Built on the first call and kept for the rest of the run, so the large JSON is parsed once
    // for all the tests that share it.
    static const MandarinLegacyFrontend frontend = [] {
        const auto loaded =
            MandarinLegacyFrontend::loadResources(generatedBytes(), MandarinResourcePins::shipped().resourceSha256);
        // The lambda must return a frontend and has none when loading fails. The abort ends the
        // whole test program, not just the current test.
        if (!loaded)
            std::abort();
        return *loaded;
    }();
    return frontend;
}

// Works on single UTF-16 units. The surrogate halves of an astral character start at 0xD800, above
// the upper end, so a word that contains one is left out.
bool inJiebaRange(QChar c)
{
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FD5;
}

TEST(MandarinGeneratedResource, LoadsWithTheProgramsPins)
{
    const QByteArray bytes = generatedBytes();
    const MandarinResourcePins pins = MandarinResourcePins::shipped();
    EXPECT_EQ(bytes.size(), pins.resourceBytes);
    EXPECT_EQ(hexDigest(sha256(bytes)), pins.resourceSha256);
    const auto loaded = MandarinLegacyFrontend::loadResources(bytes, pins.resourceSha256);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->resources().identity, QLatin1String(MandarinLegacyFrontend::bookIdentity));
    // Lower bounds rather than exact counts: the digest above already fixes the content, and these
    // show that the parsed tables are not cut short.
    EXPECT_GT(loaded->resources().frequencies.size(), 340000);
    EXPECT_GT(loaded->resources().characters.size(), 41000);
    for (const QString notice : {"jieba-LICENSE.txt", "go-pinyin-LICENSE.txt", "pinyin-pro-data-NOTICE.txt"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(LUMAVOCE_GENERATED_DIR "/mandarin/Notices/") + notice))
            << notice.toStdString();
}

TEST(MandarinGeneratedResource, GeneratingAgainGivesTheSameBytes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess generator;
    generator.start(QStringLiteral(LUMAVOCE_PYTHON),
                    {QStringLiteral(LUMAVOCE_SOURCE_DIR "/resources/mandarin/make_mandarin_resource.py"),
                     QStringLiteral(LUMAVOCE_JIEBA_DIR), QStringLiteral(LUMAVOCE_JIEBA_COPYRIGHT),
                     QStringLiteral(LUMAVOCE_GO_PINYIN_DICT), QStringLiteral(LUMAVOCE_GO_PINYIN_COPYRIGHT),
                     QStringLiteral(LUMAVOCE_PINYIN_PRO_DIR), folder.filePath("out/resource.json"),
                     folder.filePath("pins.cpp")});
    // The wait is given in milliseconds, so the generator has four minutes. Without an argument Qt
    // would stop waiting after 30 seconds.
    ASSERT_TRUE(generator.waitForFinished(240000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    QFile again(folder.filePath("out/resource.json"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a mismatch prints only "false"; EXPECT_EQ would try to
    // print both files.
    EXPECT_TRUE(again.readAll() == generatedBytes());
}

TEST(MandarinGeneratedResource, PolyphonesAreReadByPhraseOrByFirstReadings)
{
    struct Case {
        const char* word;
        QStringList pinyin;
    };
    const Case cases[] = {
        {"银行", {"yin2", "hang2"}}, {"音乐", {"yin1", "yue4"}},  {"重新", {"chong2", "xin1"}},
        {"行走", {"xing2", "zou3"}}, {"长大", {"zhang3", "da4"}}, {"重要", {"zhong4", "yao4"}},
    };
    for (const Case& each : cases) {
        const auto pinyin = generated().pinyinForWord(QString::fromUtf8(each.word), 0);
        ASSERT_TRUE(pinyin) << each.word;
        EXPECT_EQ(*pinyin, each.pinyin) << each.word;
    }
    // Shows which path the 长大 case took: no phrase entry exists, so zhang3 da4 was put together
    // from the first reading of each character.
    EXPECT_FALSE(generated().resources().phrases.contains(QStringLiteral("长大")));
}

TEST(MandarinGeneratedResource, EveryLevelOneCharacterOfGB2312HasAReading)
{
    iconv_t convert = iconv_open("UTF-16LE", "GB2312");
    ASSERT_NE(convert, reinterpret_cast<iconv_t>(-1));
    int checked = 0;
    // Rows 0xB0 to 0xD7 are 40 rows of 94 cells, 3760 in all. The last row stops at 0xF9, which
    // drops 5 cells and leaves the 3755 expected at the end.
    for (int row = 0xB0; row <= 0xD7; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            if (row == 0xD7 && cell > 0xF9)
                break;
            char in[2] = {static_cast<char>(row), static_cast<char>(cell)};
            char16_t out[2] = {};
            // iconv moves both pointers and lowers both counts as it converts, so they are set up
            // afresh for each character. UTF-16LE output carries no byte order mark, which puts
            // the character itself in out[0].
            char* inAt = in;
            char* outAt = reinterpret_cast<char*>(out);
            size_t inLeft = 2;
            size_t outLeft = sizeof(out);
            ASSERT_NE(iconv(convert, &inAt, &inLeft, &outAt, &outLeft), static_cast<size_t>(-1));
            EXPECT_TRUE(generated().resources().characters.contains(out[0])) << row << ' ' << cell;
            ++checked;
        }
    }
    iconv_close(convert);
    EXPECT_EQ(checked, 3755);
}

TEST(MandarinGeneratedResource, SegmentationAgreesWithJieba)
{
    // Texts of dictionary words and runs of characters no dictionary word is made of alone, in
    // jieba's Han range.
    QStringList words;
    for (auto word = generated().resources().frequencies.cbegin(); word != generated().resources().frequencies.cend();
         ++word) {
        if (std::all_of(word.key().cbegin(), word.key().cend(), inJiebaRange))
            words.append(word.key());
    }
    // Sorting makes the index drawn below pick the same word whatever order the table is iterated
    // in. Together with the fixed seed, it gives the same 300 texts for the same resource.
    std::sort(words.begin(), words.end());
    QRandomGenerator random(4242);
    QStringList texts;
    for (int i = 0; i < 300; ++i) {
        QString text;
        // The upper bound is exclusive: a text has 1 to 11 pieces. About one piece in three is a
        // run of 1 to 4 random characters, and the others are dictionary words.
        const int pieces = random.bounded(1, 12);
        for (int p = 0; p < pieces; ++p) {
            if (random.bounded(3) == 0) {
                const int length = random.bounded(1, 5);
                for (int c = 0; c < length; ++c)
                    text += QChar(static_cast<char16_t>(0x4E00 + random.bounded(0x9FD5 - 0x4E00 + 1)));
            } else {
                text += words[random.bounded(words.size())];
            }
        }
        texts.append(text);
    }

    QProcess python;
    python.start(QStringLiteral(LUMAVOCE_PYTHON),
                 {QStringLiteral(LUMAVOCE_SOURCE_DIR "/tests/pronunciation/languages/mandarin/jieba_reference.py")});
    ASSERT_TRUE(python.waitForStarted());
    python.write(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
    // Closing the channel signals the end of input. A script that reads its input to the end would
    // otherwise keep waiting until the time limit below.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // The reply holds one array of words per text, in the order sent. The sizes must match before
    // the loop pairs them by index.
    ASSERT_EQ(expected.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto route = generated().bestRoute(texts[i]);
        ASSERT_TRUE(route);
        QStringList reference;
        for (const QJsonValue& word : expected[i].toArray())
            reference.append(word.toString());
        EXPECT_EQ(*route, reference) << texts[i].toStdString();
    }
}

} // namespace
} // namespace lumavoce
