/*
 * Checks which optional voice pack a language tag selects, and that building an engine for a pack
 * requests the matching front end. The fixture gives the factory a front-end maker that writes
 * each lexical or Japanese request to a list, which a test compares after the call. That list
 * lives as long as the fixture, so the loops clear it before each case. Refused requests must
 * leave it empty.
 */
#include "speech/factory/optional_pack_engine_factory.h"

#include "support/speech/definition_fixture.h"
#include "support/speech/piper_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

class RecordingFrontends final : public OptionalPackFrontends {
public:
    // Mutable because the overriding makers are const yet have to record their calls.
    mutable QStringList made; // "lexical <locale>" or "japanese", in order

    OptionalLanguagePhonemizerRef makeLexical(const QUrl&, const QString& locale) const override
    {
        made.append("lexical " + locale);
        return std::make_shared<ScriptedFrontend>();
    }
    OptionalLanguagePhonemizerRef makeJapanese(const QUrl&) const override
    {
        made.append("japanese");
        return std::make_shared<ScriptedFrontend>();
    }
    // Leaves no trace in `made`, so a Mandarin engine shows up there as an empty list.
    std::shared_ptr<const MandarinFrontendLoader> mandarinLoader() const override { return nullptr; }
};

class EngineFactory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory refuses a folder reached through a link, and the temporary folder may lie
        // under one. Without the real path the good cases could fail.
        root = QDir(temporary.path()).canonicalPath();
        ASSERT_TRUE(QDir().mkpath(root + "/Models"));
        runtimes.piper = std::make_shared<ONNXPiperSession>();
        // The null and empty members are enough here because the tests build engines without
        // asking them to speak.
        runtimes.kokoro = KokoroPackRuntime{nullptr, QString(), QString(), SelectedLanguagePack::catalog(), nullptr};
    }

    QUrl models() const { return QUrl::fromLocalFile(root + "/Models"); }

    QTemporaryDir temporary;
    QString root;
    RecordingFrontends frontends;
    OptionalPackRuntimes runtimes;
};

} // namespace

TEST(OptionalPackForLanguage, TagTable)
{
    struct Case {
        const char* tag;
        const char* pack; // "" for none
    };
    // A region may fall back to the language's pack (de-AT), but Portuguese takes just no region
    // or BR, in either case. A script that does not fit rules the pack out, as in ja-Latn. In the
    // last row Cyrl follows the private-use x, so it does not count as the script.
    const Case cases[] = {
        {"de-AT", "piper-de-DE"},
        {"fr-CA", "kokoro-fr-FR"},
        {"es-419", "kokoro-es"},
        {"en", ""},
        {"en-US", ""},
        {"pt", "kokoro-pt-BR"},
        {"PT-br", "kokoro-pt-BR"},
        {"pt-Latn-BR", "kokoro-pt-BR"},
        {"pt-PT", ""},
        {"pt-AO", ""},
        {"zh", "kokoro-zh-CN"},
        {"zh-CN", "kokoro-zh-CN"},
        {"zh-Hans", "kokoro-zh-CN"},
        {"zh-Hans-CN", "kokoro-zh-CN"},
        {"zh-TW", ""},
        {"zh-Hant-TW", ""},
        {"ja-Jpan", "kokoro-ja-JP"},
        {"ja-Latn", ""},
        {"hi-Deva-IN", "kokoro-hi-IN"},
        {"hi-Latn", ""},
        {"uk-Cyrl", "piper-uk-UA"},
        {"sr-Cyrl", ""},
        {"nl", "piper-nl-NL"},
        {"it-IT", "kokoro-it-IT"},
        {"", ""},
        {"-", ""},
        {"pt_BR", ""},
        {"de-Latn-AT-x-Cyrl", "piper-de-DE"},
    };
    for (const Case& c : cases) {
        const auto pack = optionalPackDefinitionForLanguage(QString::fromUtf8(c.tag));
        // A null and an empty QString compare equal, so "no pack" matches the "" in the table.
        EXPECT_EQ(pack ? pack->id : QString(), QString::fromUtf8(c.pack)) << c.tag;
    }
}

TEST_F(EngineFactory, EachFrontEndGetsItsEngine)
{
    struct Case {
        const char* pack;
        const char* identifier;
        const char* frontend; // "" for none
    };
    const Case cases[] = {
        {"kokoro-es", "kokoro.onnx.cpu.es", "lexical es-ES"},
        {"kokoro-fr-FR", "kokoro.onnx.cpu.fr-FR", "lexical fr-FR"},
        {"piper-nl-NL", "piper.onnx.cpu.nl_NL-alex-medium", "lexical nl-NL"},
        {"piper-de-DE", "piper.onnx.cpu.de_DE-mls-medium", "lexical de-DE"},
        {"kokoro-ja-JP", "kokoro.onnx.cpu.ja-JP", "japanese"},
        {"kokoro-zh-CN", "kokoro.onnx.cpu.mandarin", ""},
    };
    for (const Case& c : cases) {
        frontends.made.clear();
        auto engine = makeOptionalPackEngine(definitionFor(c.pack), models(), frontends, runtimes);
        ASSERT_TRUE(engine) << c.pack << ": " << describe(engine.error()).toStdString();
        EXPECT_EQ((*engine)->identifier(), QString::fromUtf8(c.identifier));
        // Tests the first character: "" must become an empty list, not a list holding one empty
        // string.
        EXPECT_EQ(frontends.made, *c.frontend ? QStringList{c.frontend} : QStringList()) << c.pack;
    }
}

TEST_F(EngineFactory, RefusalsMakeNoEngineAndNoFrontEnd)
{
    // The link leads to the real Models folder, so being a link is the sole ground for refusing
    // it.
    ASSERT_TRUE(QFile::link(root + "/Models", root + "/Linked"));
    struct Case {
        const char* name;
        OptionalLanguagePackDefinition definition;
        QUrl folder;
        QString expected;
    };
    OptionalLanguagePackDefinition invalid = definitionFor("kokoro-fr-FR");
    // The definition is otherwise the one that builds an engine above, so the schema version alone
    // makes it invalid.
    invalid.schemaVersion = 2;
    const Case cases[] = {
        {"invalid definition", invalid, models(), "invalidAsset"},
        {"folder through a link", definitionFor("kokoro-fr-FR"), QUrl::fromLocalFile(root + "/Linked"), "unsafeAsset"},
        {"folder with ..", definitionFor("kokoro-fr-FR"), QUrl::fromLocalFile(root + "/Models/../Models"),
         "unsafeAsset"},
        {"folder with a query", definitionFor("piper-nl-NL"), QUrl(models().toString() + "?x=1"), "unsafeAsset"},
        {"not a file location", definitionFor("piper-nl-NL"), QUrl("https://example.org/Models"), "unsafeAsset"},
    };
    for (const Case& c : cases) {
        frontends.made.clear();
        auto engine = makeOptionalPackEngine(c.definition, c.folder, frontends, runtimes);
        ASSERT_FALSE(engine) << c.name;
        EXPECT_EQ(describe(engine.error()), c.expected) << c.name;
        // Refusal has to come before the front end is made, not merely before the engine is
        // returned.
        EXPECT_TRUE(frontends.made.isEmpty()) << c.name;
    }
}
