/*
 * Pins down what the two gates in front of a pronunciation pack let through. GoruutLexicon::load
 * judges the lexicon's contents, while verifyPronunciationFolder judges the files by kind, link
 * count and size without parsing them. Both tests start from a valid pack, apply one edit or
 * damage per case and expect a single error per gate: invalidAsset for contents, unsafeAsset for
 * files. Where a limit matters, neighbouring values on both sides of it are tried.
 */
#include "lexical_pack_fixture.h"

#include "pronunciation/languages/lexical/goruut_lexicon.h"
#include "pronunciation/languages/lexical/pronunciation_folder.h"

#include <unistd.h>

namespace lumavoce::testing {
namespace {

// Builds the lookup object as JSON text with distinct numeric keys, so that no entry is lost as a
// duplicate: entries(3) gives {"0":"a","1":"a","2":"a"}. The value "a" is an allowed symbol, which
// leaves the count as the only thing under test.
QByteArray entries(int count)
{
    QByteArray lookup = "{";
    for (int i = 0; i < count; ++i)
        lookup += (i ? ",\"" : "\"") + QByteArray::number(i) + "\":\"a\"";
    return lookup + "}";
}

TEST(GoruutLexiconLoad, AcceptsOnlyWhatThePackMayHold)
{
    struct Case {
        const char* name;
        std::function<void(LexiconFile&)> edit;
        bool accepted;
        // The locale requested from load, separate from the one written in the file. Changing only
        // the file's locale tests the mismatch; the en-US case changes both, so they agree and the
        // refusal comes from the table of supported locales.
        QString locale = QStringLiteral("es-ES");
    };
    const std::vector<Case> cases{
        {"valid", [](LexiconFile&) {}, true},
        {"other version", [](LexiconFile& f) { f.version = QStringLiteral("0.6.4"); }, false},
        {"schema 2", [](LexiconFile& f) { f.schema = 2; }, false},
        {"piper in a Kokoro language", [](LexiconFile& f) { f.modelKind = QStringLiteral("piper"); }, false},
        {"other language name", [](LexiconFile& f) { f.language = QStringLiteral("spanish"); }, false},
        {"other locale", [](LexiconFile& f) { f.locale = QStringLiteral("es-MX"); }, false},
        {"locale outside the table", [](LexiconFile& f) { f.locale = QStringLiteral("en-US"); }, false,
         QStringLiteral("en-US")},
        {"empty lookup", [](LexiconFile& f) { f.lookup = {}; }, false},
        {"200000 entries",
         [](LexiconFile& f) {
             // The ready-made lookup is emptied so that the generated text alone supplies the
             // entries.
             f.lookup = {};
             f.lookupText = entries(200000);
         },
         true},
        {"200001 entries",
         [](LexiconFile& f) {
             f.lookup = {};
             f.lookupText = entries(200001);
         },
         false},
        {"1001 allowed entries",
         [](LexiconFile& f) {
             // The padding repeats one string, so the limit applies to entries as listed, not to
             // distinct ones. The original entries stay in place, which keeps the default lookup
             // valid.
             while (f.allowed.size() < 1001)
                 f.allowed.append(QStringLiteral("xx"));
         },
         false},
        {"1000 allowed entries",
         [](LexiconFile& f) {
             while (f.allowed.size() < 1000)
                 f.allowed.append(QStringLiteral("xx"));
         },
         true},
        {"no space", [](LexiconFile& f) { f.allowed.removeAll(QStringLiteral(" ")); }, false},
        {"affricate entry does not allow its symbols",
         [](LexiconFile& f) {
             // With ʃ gone as a single symbol and "tʃ" added as one entry, the value tʃˈiko must
             // still be refused: values are checked symbol by symbol, and a longer entry does not
             // admit its parts.
             f.allowed.removeAll(QStringLiteral("ʃ"));
             f.allowed.append(QStringLiteral("tʃ"));
             f.lookup.insert(QStringLiteral("chico"), QStringLiteral("tʃˈiko"));
         },
         false},
        {"key of 80 scalars", [](LexiconFile& f) { f.lookup.insert(QString(80, u'a'), QStringLiteral("a")); }, true},
        {"key of 81 scalars", [](LexiconFile& f) { f.lookup.insert(QString(81, u'a'), QStringLiteral("a")); }, false},
        {"empty value", [](LexiconFile& f) { f.lookup.insert(QStringLiteral("a"), QString()); }, false},
        {"value of 250 scalars", [](LexiconFile& f) { f.lookup.insert(QStringLiteral("a"), QString(250, u'a')); },
         true},
        {"value of 251 scalars", [](LexiconFile& f) { f.lookup.insert(QStringLiteral("a"), QString(251, u'a')); },
         false},
        {"value outside the set", [](LexiconFile& f) { f.lookup.insert(QStringLiteral("a"), QStringLiteral("æ")); },
         false},
        {"value not text", [](LexiconFile& f) { f.lookup.insert(QStringLiteral("a"), 3); }, false},
    };
    for (const Case& c : cases) {
        LexiconFile file;
        c.edit(file);
        const auto lexicon = GoruutLexicon::load(file.bytes(), c.locale);
        EXPECT_EQ(lexicon.hasValue(), c.accepted) << c.name;
        if (!lexicon) {
            EXPECT_EQ(lexicon.error(), OptionalSpeechError::invalidAsset) << c.name;
        }
    }

    // An unedited file is loaded once more to check the parsed fields, not just acceptance. The
    // allowed set is queried by code point, whereas the file lists strings.
    const auto lexicon = GoruutLexicon::load(LexiconFile().bytes(), QStringLiteral("es-ES"));
    ASSERT_TRUE(lexicon);
    EXPECT_EQ(lexicon->goruutLanguage, QStringLiteral("Spanish"));
    EXPECT_EQ(lexicon->modelKind, GoruutModelKind::kokoro);
    EXPECT_EQ(lexicon->lookup.value(QStringLiteral("casa")), QStringLiteral("kˈasa"));
    EXPECT_TRUE(lexicon->allowed.contains(U' '));
    EXPECT_FALSE(GoruutLexicon::load("{", QStringLiteral("es-ES")));
    EXPECT_FALSE(GoruutLexicon::load(QByteArray(32000001, ' '), QStringLiteral("es-ES")));
}

TEST(PronunciationFolderTests, RefuseFilesOfTheWrongShapeOrSize)
{
    struct Case {
        const char* name;
        std::function<void(const LexicalPack&)> damage;
    };
    const std::vector<Case> cases{
        {"missing lexicon",
         [](const LexicalPack& p) { QFile::remove(p.file(QStringLiteral("pronunciation-lexicon.json"))); }},
        {"empty language.json", [](const LexicalPack& p) { p.write(QStringLiteral("language.json"), {}); }},
        {"language.json one byte over",
         [](const LexicalPack& p) { p.write(QStringLiteral("language.json"), QByteArray(1000001, ' ')); }},
        {"lexicon one byte over",
         [](const LexicalPack& p) {
             p.write(QStringLiteral("pronunciation-lexicon.json"), QByteArray(32000001, ' '));
         }},
        {"weights as a symbolic link",
         [](const LexicalPack& p) { p.replaceWithLink(QStringLiteral("weights4.json.zlib")); }},
        {"hard-linked weights", [](const LexicalPack& p) { p.addHardLink(QStringLiteral("weights4.json.zlib")); }},
        {"folder in place of a file",
         [](const LexicalPack& p) {
             // The file has to go first, because a directory cannot be created under a name
             // already in use.
             QFile::remove(p.file(QStringLiteral("language.json")));
             QDir().mkdir(p.file(QStringLiteral("language.json")));
         }},
        {"Pronunciation as a symbolic link",
         [](const LexicalPack& p) {
             // The real folder keeps its intact files under a new name and the old name becomes a
             // link to it. The files can still be reached, so the refusal must come from the link
             // itself.
             QDir().rename(p.folder(), p.folder() + QStringLiteral("-real"));
             QFile::link(p.folder() + QStringLiteral("-real"), p.folder());
         }},
    };
    for (const Case& c : cases) {
        LexicalPack pack;
        c.damage(pack);
        const auto verified = verifyPronunciationFolder(pack.models());
        // Stops the test on an unexpected success, since the next line reads an error that would
        // not exist.
        ASSERT_FALSE(verified) << c.name;
        EXPECT_EQ(verified.error(), OptionalSpeechError::unsafeAsset) << c.name;
    }

    LexicalPack pack;
    // Exactly at the ceiling, one byte less than the refused size. Blanks are no valid lexicon,
    // yet verifying and reading both succeed, which shows that judging the contents is left to
    // GoruutLexicon::load.
    pack.write(QStringLiteral("pronunciation-lexicon.json"), QByteArray(32000000, ' '));
    const auto verified = verifyPronunciationFolder(pack.models());
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->toLocalFile(), pack.folder());
    EXPECT_TRUE(readPronunciationLexicon(*verified));
}

} // namespace
} // namespace lumavoce::testing
