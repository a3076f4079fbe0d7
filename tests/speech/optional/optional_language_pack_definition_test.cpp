#include "speech/optional/optional_language_pack_definition.h"
#include "speech/optional/piper_model_identity.h"

#include "support/speech/definition_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <limits>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

bool validates(const OptionalLanguagePackDefinition& definition)
{
    const auto status = definition.validate();
    if (!status) {
        EXPECT_EQ(status.error(), OptionalSpeechError::invalidAsset);
    }
    return bool(status);
}

QByteArray definitionFile(const OptionalLanguagePackDefinition& definition)
{
    return encodeJson(definition);
}

using Edit = std::function<void(OptionalLanguagePackDefinition&)>;

Edit addAsset(const QString& path, qint64 bytes = 10, const QString& digest = someDigest)
{
    return [=](OptionalLanguagePackDefinition& d) { d.manifest.assets.append(asset(path, bytes, digest)); };
}

// Adds one-byte fillers until the manifest holds `count` assets.
Edit fillTo(qsizetype count)
{
    return [=](OptionalLanguagePackDefinition& d) {
        for (qsizetype i = d.manifest.assets.size(); i < count; ++i)
            d.manifest.assets.append(asset(QStringLiteral("Models/fill/%1").arg(i), 1));
    };
}

// Adds one asset that brings the declared total to `total` bytes.
Edit totalBytes(qint64 total)
{
    return [=](OptionalLanguagePackDefinition& d) {
        qint64 sum = 0;
        for (const ModelPackAsset& a : d.manifest.assets)
            sum += a.byteCount;
        d.manifest.assets.append(asset("Models/padding.bin", total - sum));
    };
}

} // namespace

TEST(OptionalLanguagePackDefinition, EveryCatalogueDefinitionValidates)
{
    for (const SelectedLanguagePack& entry : SelectedLanguagePack::catalog()) {
        const OptionalLanguagePackDefinition definition = definitionFor(entry.id);
        EXPECT_TRUE(validates(definition)) << entry.id.toStdString();
        EXPECT_EQ(definition.selectedLanguagePack(), entry);
    }
}

TEST(OptionalLanguagePackDefinition, ValidationTable)
{
    const QString french = QStringLiteral("kokoro-fr-FR");
    const QString dutch = QStringLiteral("piper-nl-NL");
    struct Case {
        const char* name;
        QString pack;
        Edit edit;
        bool valid;
    };
    const auto manifest = [](std::function<void(ModelPackManifest&)> change) {
        return Edit([=](OptionalLanguagePackDefinition& d) { change(d.manifest); });
    };
    const auto firstPath = [](const QString& path) {
        return Edit([=](OptionalLanguagePackDefinition& d) { d.manifest.assets.last().relativePath = path; });
    };
    const Case cases[] = {
        {"schema 2", french, [](auto& d) { d.schemaVersion = 2; }, false},
        {"unknown pack", french, manifest([](auto& m) { m.id = "kokoro-FR-fr"; }), false},
        {"other voice", french, [](auto& d) { d.voiceID = "ff_other"; }, false},
        {"Spanish as es-ES", "kokoro-es", [](auto& d) { d.languageCode = "es-ES"; }, false},
        {"evaluation only", french, manifest([](auto& m) { m.rightsStatus = ModelPackRightsStatus::evaluationOnly; }),
         false},
        {"version ..", french, manifest([](auto& m) { m.version = ".."; }), false},
        {"revision with tab", french, manifest([](auto& m) { m.sourceRevision = "ab\tc"; }), false},
        {"http repository", french, manifest([](auto& m) { m.sourceRepository = QUrl("http://example.org"); }), false},
        {"repository with user", french, manifest([](auto& m) { m.sourceRepository = QUrl("https://me@example.org"); }),
         false},
        {"no licences", french, manifest([](auto& m) { m.licenses.clear(); }), false},
        {"blank licence component", french, manifest([](auto& m) { m.licenses[0].component = " \n"; }), false},
        {"licence without host", french, manifest([](auto& m) { m.licenses[0].sourceUrl = QUrl("https:/x"); }), false},
        {"tag keeps capitals", french, [](auto& d) { d.resourceTag = "lumavoce-kokoro-fr-FR-v1"; }, false},
        {"folder lower-cased", french, [](auto& d) { d.resourceFolder = "Optional-kokoro-fr-fr"; }, false},
        {"512 MiB exactly", french, totalBytes(536870912), true},
        {"512 MiB + 1", french, totalBytes(536870913), false},
        {"sum overflows", french,
         [](auto& d) {
             d.manifest.assets.append(asset("Models/a", std::numeric_limits<qint64>::max()));
             d.manifest.assets.append(asset("Models/b", std::numeric_limits<qint64>::max()));
         },
         false},
        {"256 assets", french, fillTo(256), true},
        {"257 assets", french, fillTo(257), false},
        {"deep Models path", french, addAsset("Models/a/b/c.bin"), true},
        {"lower-case models", french, addAsset("models/x"), false},
        {"other first component", french, addAsset("Voices/x"), false},
        {"single component", french, addAsset("Models"), false},
        {"double slash", french, addAsset("Models//x"), false},
        {"trailing slash", french, addAsset("Models/x/"), false},
        {"dot component", french, addAsset("Models/./x"), false},
        {"dot-dot component", french, addAsset("Models/../x"), false},
        {"backslash", french, addAsset("Models/a\\b"), false},
        {"NUL in path", french, addAsset(QStringLiteral("Models/a") + QChar(u'\0') + QStringLiteral("b")), false},
        {"line feed in path", french, addAsset("Models/a\nb"), false},
        {"DEL in path", french, addAsset("Models/a\x7f"), false},
        {"case-only repeat", french, addAsset("NOTICES/license.txt"), false},
        {"case-only repeat under Notices", french, addAsset("Notices/license.TXT"), false},
        {"zero bytes", french, addAsset("Models/empty", 0), false},
        {"upper-case digest", french, addAsset("Models/x", 1, "A" + someDigest.mid(1)), false},
        {"63-digit digest", french, addAsset("Models/x", 1, someDigest.mid(1)), false},
        {"65-digit digest", french, addAsset("Models/x", 1, someDigest + "0"), false},
        {"remote source", french, manifest([](auto& m) { m.assets[1].remoteUrl = QUrl("https://example.org/x"); }),
         false},
        {"voice size differs", french, manifest([](auto& m) { m.assets[0].byteCount += 1; }), false},
        {"voice digest differs", french, manifest([](auto& m) { m.assets[0].sha256 = someDigest; }), false},
        {"no notices", french, firstPath("Models/LICENSE.txt"), false},
        {"onnx in a Kokoro pack", french, addAsset("Models/extra.OnNx"), false},
        {"Piper configuration byte count", dutch, manifest([](auto& m) { m.assets[1].byteCount += 1; }), false},
        {"Piper configuration missing", dutch, manifest([](auto& m) { m.assets.removeAt(1); }), false},
        {"Piper model is fine", dutch, [](auto&) {}, true},
        {"lexical front end for ja-JP", "kokoro-ja-JP",
         [](auto& d) {
             d.frontend = OptionalLanguageFrontendKind::lexicalV1;
             d.manifest.assets.append(frontendAssets(OptionalLanguageFrontendKind::lexicalV1));
         },
         false},
        {"Japanese without sys.dic", "kokoro-ja-JP", manifest([](auto& m) {
             m.assets.removeIf([](const ModelPackAsset& a) { return a.relativePath.endsWith("sys.dic"); });
         }),
         false},
        {"Mandarin front end for fr-FR", french,
         [](auto& d) {
             d.frontend = OptionalLanguageFrontendKind::mandarinV2;
             d.manifest.assets.append(frontendAssets(OptionalLanguageFrontendKind::mandarinV2));
         },
         false},
        {"lexical without weights", french, manifest([](auto& m) {
             m.assets.removeIf([](const ModelPackAsset& a) { return a.relativePath.endsWith("weights4.json.zlib"); });
         }),
         false},
    };
    for (const Case& c : cases) {
        OptionalLanguagePackDefinition definition = definitionFor(c.pack);
        c.edit(definition);
        EXPECT_EQ(validates(definition), c.valid) << c.name;
    }
}

TEST(OptionalLanguagePackDefinition, JsonCoding)
{
    const OptionalLanguagePackDefinition definition = definitionFor(QStringLiteral("kokoro-ja-JP"));
    auto read = decodeJson<OptionalLanguagePackDefinition>(definitionFile(definition));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, definition);
    EXPECT_EQ(toJson(definition).toObject().value("frontend").toString(), QStringLiteral("japaneseV1"));

    const QJsonObject base = toJson(definition).toObject();
    struct Case {
        const char* name;
        QString key;
        QJsonValue value;
        bool reads;
    };
    const Case cases[] = {
        {"no resource tag", "resourceTag", QJsonValue::Undefined, false},
        {"no manifest", "manifest", QJsonValue::Undefined, false},
        {"schema as text", "schemaVersion", "1", false},
        {"unknown front end", "frontend", "lexicalV2", false},
        {"front end case", "frontend", "LexicalV1", false},
        {"extra key", "comment", "ignored", true},
    };
    for (const Case& c : cases) {
        QJsonObject object = base;
        if (c.value.isUndefined())
            object.remove(c.key);
        else
            object.insert(c.key, c.value);
        EXPECT_EQ(bool(fromJson<OptionalLanguagePackDefinition>(QJsonValue(object))), c.reads) << c.name;
    }
}

class BundledDefinitions : public ::testing::Test {
protected:
    void SetUp() override { populate(); }

    void populate()
    {
        ASSERT_TRUE(root.isValid());
        QDir(folder()).removeRecursively();
        QFile::remove(root.path() + "/elsewhere.json");
        ASSERT_TRUE(QDir(root.path()).mkdir(languagePackManifestsFolderName));
        for (const SelectedLanguagePack& entry : SelectedLanguagePack::catalog())
            write(entry.id + ".json", definitionFile(definitionFor(entry.id)));
    }

    QString folder() const { return root.path() + "/" + languagePackManifestsFolderName; }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    void remove(const QString& name) { ASSERT_TRUE(QFile::remove(folder() + "/" + name)); }

    QString outcome()
    {
        auto loaded = loadBundledDefinitions(root.path());
        if (loaded)
            return QStringLiteral("%1 definitions").arg(loaded->size());
        if (const auto* error = std::get_if<OptionalSpeechError>(&loaded.error()))
            return *error == OptionalSpeechError::unsafeAsset ? "unsafeAsset"
                : *error == OptionalSpeechError::invalidAsset ? "invalidAsset"
                                                              : "other";
        return std::holds_alternative<JsonError>(loaded.error()) ? "json" : "file";
    }

    QTemporaryDir root;
};

TEST_F(BundledDefinitions, LoadsTheTenInFileNameOrder)
{
    auto loaded = loadBundledDefinitions(root.path());
    ASSERT_TRUE(loaded);
    QStringList order;
    for (const OptionalLanguagePackDefinition& definition : *loaded)
        order.append(definition.id());
    EXPECT_EQ(order,
              (QStringList{"kokoro-es", "kokoro-fr-FR", "kokoro-hi-IN", "kokoro-it-IT", "kokoro-ja-JP", "kokoro-pt-BR",
                           "kokoro-zh-CN", "piper-de-DE", "piper-nl-NL", "piper-uk-UA"}));
}

TEST_F(BundledDefinitions, MissingFolderMeansNoOptionalLanguages)
{
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    EXPECT_EQ(outcome(), "0 definitions");
}

TEST_F(BundledDefinitions, RefusalTable)
{
    const QByteArray french = definitionFile(definitionFor("kokoro-fr-FR"));
    struct Case {
        const char* name;
        std::function<void()> change;
        QString expected;
    };
    const Case cases[] = {
        {"a hidden eleventh file", [&] { write(".DS_Store", "x"); }, "invalidAsset"},
        {"nine files", [&] { remove("kokoro-es.json"); }, "invalidAsset"},
        {"an empty file", [&] { write("kokoro-fr-FR.json", QByteArray()); }, "unsafeAsset"},
        {"262145 bytes", [&] { write("kokoro-fr-FR.json", french + QByteArray(262145 - french.size(), ' ')); },
         "unsafeAsset"},
        {"262144 bytes", [&] { write("kokoro-fr-FR.json", french + QByteArray(262144 - french.size(), ' ')); },
         "10 definitions"},
        {"extension in capitals",
         [&] {
             remove("kokoro-fr-FR.json");
             write("kokoro-fr-FR.JSON", french);
         },
         "unsafeAsset"},
        {"a symbolic link",
         [&] {
             remove("kokoro-fr-FR.json");
             write("../elsewhere.json", french);
             ASSERT_TRUE(QFile::link(root.path() + "/elsewhere.json", folder() + "/kokoro-fr-FR.json"));
         },
         "unsafeAsset"},
        {"a folder",
         [&] {
             remove("kokoro-fr-FR.json");
             ASSERT_TRUE(QDir(folder()).mkdir("kokoro-fr-FR.json"));
         },
         "unsafeAsset"},
        {"wrong file name",
         [&] {
             remove("kokoro-fr-FR.json");
             write("kokoro-fr.json", french);
         },
         "invalidAsset"},
        {"not JSON", [&] { write("kokoro-fr-FR.json", "{\"schemaVersion\":"); }, "json"},
        {"a definition that fails validation",
         [&] {
             OptionalLanguagePackDefinition definition = definitionFor("kokoro-fr-FR");
             definition.schemaVersion = 2;
             write("kokoro-fr-FR.json", definitionFile(definition));
         },
         "invalidAsset"},
    };
    for (const Case& c : cases) {
        populate();
        c.change();
        EXPECT_EQ(outcome(), c.expected) << c.name;
    }
}
