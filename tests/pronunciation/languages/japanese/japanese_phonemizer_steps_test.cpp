/*
 * Tests the checks placed around the Japanese analyser. Before it runs, verifyJapanesePack
 * compares the installed files with their pins; after it has opened the dictionary,
 * checkDictionaryUnchanged confirms that the files are still the verified ones. Its answer then
 * goes through checkTokenCoverage, which compares tokens with text byte by byte, and
 * englishSurfaces picks the words that need an English reading. The pack tests build a folder from
 * fixture files and damage it one way at a time.
 */
#include "pronunciation/languages/japanese/japanese_pack_verification.h"
#include "pronunciation/languages/japanese/japanese_token_check.h"

#include "foundation/digest.h"
#include "japanese_fixture.h"
#include "platform/mecab/mecab_shim.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace lumavoce {
namespace {

using J = JapaneseFrontendError;

JapaneseMorphToken at(const QString& surface, std::optional<qint64> start, std::optional<qint64> length)
{
    return JapaneseMorphToken{surface, QString(), QString(), 2, false, start, length};
}

// Accepts any result whose error is a variant that can hold a JapaneseFrontendError, which the
// helper in the fixture header does not. Success and other failures give an empty answer.
template<class T, class E>
std::optional<J> japaneseError(const Result<T, E>& result)
{
    if (result)
        return std::nullopt;
    if (const auto* error = std::get_if<J>(&result.error()))
        return *error;
    return std::nullopt;
}

TEST(JapaneseTokenCoverage, RefusesAnswersThatDoNotCoverTheText)
{
    const QByteArray text = QString(u" 猫は 犬"_qs).toUtf8(); // bytes: space, 猫 1-3, は 4-6, space, 犬 8-10
    struct Case {
        const char* name;
        QList<JapaneseMorphToken> tokens;
        bool accepted;
    };
    // Tokens may skip spaces but nothing visible: leaving out は leaves bytes 4 to 6 unread. 猫 ends
    // at byte 4, so a start of 3 overlaps it, and a length of 2 cuts through its three bytes. The
    // text ends at byte 11, which 8 + 30 passes.
    const Case cases[] = {
        {"exact", {at(u"猫"_qs, 1, 3), at(u"は"_qs, 4, 3), at(u"犬"_qs, 8, 3)}, true},
        {"gap hides a visible character", {at(u"猫"_qs, 1, 3), at(u"犬"_qs, 8, 3)}, false},
        {"overlap", {at(u"猫"_qs, 1, 3), at(u"は"_qs, 3, 3), at(u"犬"_qs, 8, 3)}, false},
        {"wrong surface", {at(u"猫"_qs, 1, 3), at(u"が"_qs, 4, 3), at(u"犬"_qs, 8, 3)}, false},
        {"absent start", {at(u"猫"_qs, std::nullopt, 3), at(u"は"_qs, 4, 3), at(u"犬"_qs, 8, 3)}, false},
        {"trailing visible text", {at(u"猫"_qs, 1, 3), at(u"は"_qs, 4, 3)}, false},
        {"range past the end", {at(u"猫"_qs, 1, 3), at(u"は"_qs, 4, 3), at(u"犬"_qs, 8, 30)}, false},
        {"split inside a character", {at(u"猫"_qs, 1, 2), at(u"は"_qs, 4, 3), at(u"犬"_qs, 8, 3)}, false},
        {"empty token", {at(u"猫"_qs, 1, 3), at(QString(), 4, 0), at(u"は"_qs, 4, 3), at(u"犬"_qs, 8, 3)}, false},
    };
    for (const Case& c : cases) {
        const auto result = checkTokenCoverage(c.tokens, text);
        EXPECT_EQ(bool(result), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(japaneseError(result), J::invalidTokenization) << c.name;
        }
    }
}

TEST(JapaneseTokenCoverage, EnglishSurfacesAreDistinctLatinWords)
{
    const QList<JapaneseMorphToken> tokens{at(u"cat"_qs, 0, 3), at(u"は"_qs, 3, 3),   at(u"cat"_qs, 6, 3),
                                           at(u"?!"_qs, 9, 2),  at(u"cat"_qs, 11, 3), at(u"café"_qs, 14, 5),
                                           at(u"dog"_qs, 19, 3)};
    // The three cats give one entry, and the order follows the text. Kana and punctuation drop
    // out, and so does café, because of its é.
    EXPECT_EQ(englishSurfaces(tokens), (QStringList{u"cat"_qs, u"dog"_qs}));
}

// An installed Japanese pack built from the fixtures, with pins of its own files.
class JapanesePackVerification : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath("Japanese/UniDic"));
        for (const char* name : {"char.bin", "dicrc", "matrix.bin", "sys.dic", "unk.dic"})
            install(QString(LUMAVOCE_FIXTURE_DIR "/mecab-unidic/") + name, QString("Japanese/UniDic/") + name);
        install(LUMAVOCE_FIXTURE_DIR "/japanese/Japanese/cutlet.json", "Japanese/cutlet.json");
        root = SafeDirectory::openRoot(folder.path()).value();
    }

    // Copies one file into the pack and pins what was copied. It returns void because the ASSERT
    // macros require it; a failure leaves this function but not SetUp.
    void install(const QString& from, const QString& to)
    {
        QFile source(from);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        QFile target(path(to));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(bytes);
        // The pin is the size and the SHA-256 of the fixture's bytes, so the tests go on working
        // when a fixture changes.
        pins.insert(to, JapaneseResourcePins::Asset{bytes.size(), hexDigest(sha256(bytes)).toLatin1()});
    }

    QString path(const QString& relative) const { return folder.filePath(relative); }

    Result<VerifiedJapanesePack, JapanesePackFailure> verify(const CancellationToken& token = {}) const
    {
        return verifyJapanesePack(root, pins, token);
    }

    // Declared before root, and so destroyed after it: the directory handle is gone by the time
    // the folder is deleted.
    QTemporaryDir folder;
    SafeDirectory root;
    QMap<QString, JapaneseResourcePins::Asset> pins;
};

TEST_F(JapanesePackVerification, RefusesFilesThatAreNotThePinnedOnes)
{
    const auto verified = verify();
    ASSERT_TRUE(verified);
    // Five dictionary files and cutlet.json.
    EXPECT_EQ(verified->identities.size(), 6);
    EXPECT_TRUE(JapaneseLegacyFrontend::decodeResources(verified->resources));

    const QString sys = u"Japanese/UniDic/sys.dic"_qs;
    const QByteArray original = [&] {
        QFile f(path(sys));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    auto rewrite = [&](const QByteArray& bytes) {
        // Removing first matters after the symbolic link case: opening the link for writing would
        // overwrite the fixture it points to. It also parts the new file from a hard link to the
        // old one.
        QFile::remove(path(sys));
        QFile f(path(sys));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    QByteArray changed = original;
    // Flips one bit in the middle and keeps the size, so the digest alone can reveal the change.
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
    struct Case {
        const char* name;
        std::function<void()> damage;
        J error;
    };
    // The error tells the kind of damage. A file that is missing, linked or of the wrong size is
    // unsafeAsset, while one of the right size with other contents is invalidAsset. Both link
    // cases hold the pinned bytes, so they are refused for being links and not for what they
    // contain.
    const Case cases[] = {
        {"symbolic link",
         [&] {
             QFile::remove(path(sys));
             ASSERT_TRUE(QFile::link(QString(LUMAVOCE_FIXTURE_DIR "/mecab-unidic/sys.dic"), path(sys)));
         },
         J::unsafeAsset},
        {"hard-linked copy",
         [&] {
             rewrite(original);
             ASSERT_EQ(::link(QFile::encodeName(path(sys)).constData(),
                              QFile::encodeName(folder.filePath("extra")).constData()),
                       0);
         },
         J::unsafeAsset},
        {"one byte more", [&] { rewrite(original + "x"); }, J::unsafeAsset},
        {"one byte less", [&] { rewrite(original.chopped(1)); }, J::unsafeAsset},
        {"one byte changed", [&] { rewrite(changed); }, J::invalidAsset},
        {"missing", [&] { QFile::remove(path(sys)); }, J::unsafeAsset},
    };
    for (const Case& c : cases) {
        c.damage();
        EXPECT_EQ(japaneseError(verify()), c.error) << c.name;
        QFile::remove(folder.filePath("extra"));
        rewrite(original);
        // A pass after the repair shows that the damage caused the refusal and that nothing
        // carries over into the next case.
        EXPECT_TRUE(verify()) << "repaired after " << c.name;
    }
}

TEST_F(JapanesePackVerification, StopsWhenCancelledAndNoticesAReplacedDictionary)
{
    CancellationToken token;
    token.cancel();
    const auto cancelled = verify(token);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(cancelled.error()));

    const auto verified = verify();
    ASSERT_TRUE(verified);
    // The analyser accepts the verified folder.
    mecab_shim* shim = mecab_shim_create(QFile::encodeName(path("Japanese/UniDic")).constData());
    EXPECT_NE(shim, nullptr);
    mecab_shim_destroy(shim);
    // The untouched folder must pass first; otherwise the refusal further down would prove nothing
    // about the replacement.
    EXPECT_TRUE(checkDictionaryUnchanged(root, *verified));

    // Same bytes, another file: what the analyser opened is not what was verified.
    const QString dicrc = path("Japanese/UniDic/dicrc");
    QFile source(dicrc);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    source.close();
    // Writing into the existing file would keep its identity. Removing it first makes a new file,
    // which the size and digest cannot tell from the old one.
    QFile::remove(dicrc);
    QFile target(dicrc);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(bytes);
    // Closing writes out the buffered bytes, so the check meets a complete file and can object to
    // its identity alone.
    target.close();
    const auto unchanged = checkDictionaryUnchanged(root, *verified);
    ASSERT_FALSE(unchanged);
    EXPECT_EQ(unchanged.error(), J::invalidAsset);
}

} // namespace
} // namespace lumavoce
