#include "library/store/reading_fixture.h"

#include "app/wiring/default_store_services.h"
#include "foundation/digest.h"
#include "packs/controller/optional_pack_install_controller.h"

#include <QDirIterator>

namespace lumavoce::testing {
namespace {

// The application's factory with the packs' source folders in a folder of the test's.
class LocalPackServices final : public DefaultStoreServices {
public:
    explicit LocalPackServices(QString resources)
        : m_resources(std::move(resources))
    {
    }

protected:
    QString packResourcesFolder() const override { return m_resources; }

private:
    QString m_resources;
};

const QString spanishPack = QStringLiteral("kokoro-es");
const QString frenchPack = QStringLiteral("kokoro-fr-FR");

// The pinned Spanish voice, as the set-up unpacks it.
QByteArray spanishVoice()
{
    QFile file(QStringLiteral(LUMAVOCE_SOURCE_DIR "/.deps/kokoro-voices/em_alex.bin"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// A store whose packs come from the application's factory: every catalogue pack has its real
// controller over the real pack store in the data folder's "LanguagePacks", and the Spanish pack's
// source folder lies among the test's resources with the files its definition pins.
class PackInstallServices : public ReadingStore {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_resources.isValid());
        for (const SelectedLanguagePack& entry : SelectedLanguagePack::catalog())
            m_record->packIDs << entry.id;
        m_local = std::make_unique<LocalPackServices>(m_resources.path());
        m_spanish = sourcePack(spanishPack, {{QStringLiteral("Models/em_alex.bin"), spanishVoice()}});
        m_record->makeController = [this](const OptionalLanguagePackDefinition& definition) {
            const OptionalLanguagePackDefinition& made = definition.id() == spanishPack ? m_spanish : definition;
            auto controller = m_local->packInstallController(made, m_root + QStringLiteral("/LanguagePacks"));
            EXPECT_TRUE(controller);
            return controller ? std::move(*controller) : nullptr;
        };
        ReadingStore::SetUp();
    }

    // The definition of catalogue pack `id` over the files written for it under the resources:
    // `given` as they are, every other pinned file with contents of its own.
    OptionalLanguagePackDefinition sourcePack(const QString& id, const std::map<QString, QByteArray>& given)
    {
        OptionalLanguagePackDefinition definition = definitionFor(id);
        for (ModelPackAsset& asset : definition.manifest.assets) {
            const auto found = given.find(asset.relativePath);
            const QByteArray bytes =
                found != given.end() ? found->second : (asset.relativePath + QStringLiteral(" of ") + id).toUtf8();
            EXPECT_TRUE(writeFile(sourcePath(definition, asset.relativePath), bytes));
            asset.byteCount = bytes.size();
            asset.sha256 = hexDigest(sha256(bytes));
        }
        return definition;
    }
    QString sourcePath(const OptionalLanguagePackDefinition& definition, const QString& relative) const
    {
        return m_resources.path() + u'/' + definition.resourceFolder + u'/' + relative;
    }

    OptionalPackInstallController* controllerOf(const QString& id)
    {
        for (const auto& service : store().languagePacks().controllers())
            if (service->packID() == id)
                return service->controller();
        return nullptr;
    }
    bool installEnded(OptionalPackInstallController& controller)
    {
        return spinUntil([&] { return !controller.hasOperation(); });
    }

    QTemporaryDir m_resources;
    std::unique_ptr<LocalPackServices> m_local;
    OptionalLanguagePackDefinition m_spanish;
};

// Every catalogue language has its real controller in catalogue order; nothing is installed,
// refreshed or written while the store opens.
TEST_F(PackInstallServices, EveryCatalogueLanguageHasItsRealController)
{
    ASSERT_EQ(store().languagePacks().controllers().size(), size_t(SelectedLanguagePack::catalog().size()));
    qsizetype index = 0;
    for (const auto& service : store().languagePacks().controllers()) {
        const SelectedLanguagePack& entry = SelectedLanguagePack::catalog()[index++];
        OptionalPackInstallController* controller = service->controller();
        ASSERT_NE(controller, nullptr) << entry.id.toStdString();
        EXPECT_EQ(service->packID(), entry.id);
        EXPECT_EQ(controller->definition().id(), entry.id);
        EXPECT_EQ(controller->resourcesRoot(), m_resources.path());
        EXPECT_TRUE(controller->manager().modelsRootFolder().startsWith(m_root + QStringLiteral("/LanguagePacks/")));
        EXPECT_FALSE(controller->manager().isBusy());
        EXPECT_FALSE(controller->hasOperation());
        EXPECT_EQ(store().languagePacks().installedController(entry.languageCode), nullptr);
    }
    EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("/LanguagePacks")));
}

// Installing from the pack's source folder goes through the real pack store: the files are
// copied and verified, the store's revision rises once and the language finds its pack.
TEST_F(PackInstallServices, InstallFromTheResourcesGoesThrough)
{
    OptionalPackInstallController* controller = controllerOf(spanishPack);
    ASSERT_NE(controller, nullptr);
    const qint64 revision = store().optionalPackRevision();
    controller->install();
    ASSERT_TRUE(installEnded(*controller));
    EXPECT_FALSE(controller->failureMessage());
    EXPECT_TRUE(controller->manager().isInstalled());
    EXPECT_EQ(store().optionalPackRevision(), revision + 1);
    PackInstallControllerService* installed = store().languagePacks().installedController(QStringLiteral("es"));
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->controller(), controller);

    // The installed voice is the pinned one, below the pack's own folder.
    const QString models = controller->manager().modelsRootFolder();
    QFile voice(models + QStringLiteral("/em_alex.bin"));
    ASSERT_TRUE(voice.open(QIODevice::ReadOnly));
    EXPECT_EQ(hexDigest(sha256(voice.readAll())),
              SelectedLanguagePack::catalogEntry(spanishPack)->verifiedAuditionAssets.first().sha256);
}

// A pack whose files do not match their pins (as with the placeholder pins of packs not yet
// delivered) and a pack with no source folder fail with the fixed message and stay uninstalled;
// no language finds them.
TEST_F(PackInstallServices, PacksThatCannotBeVerifiedStayUninstalled)
{
    struct Case {
        const char* name;
        QString pack;
        std::function<void()> spoil;
    };
    const std::vector<Case> cases{
        {"voice not matching its pin", spanishPack,
         [this] {
             QByteArray changed = spanishVoice();
             changed[0] = char(changed[0] ^ 0x5a);
             ASSERT_TRUE(writeFile(sourcePath(m_spanish, QStringLiteral("Models/em_alex.bin")), changed));
         }},
        {"no source folder", frenchPack, [] {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        row.spoil();
        OptionalPackInstallController* controller = controllerOf(row.pack);
        ASSERT_NE(controller, nullptr);
        const qint64 revision = store().optionalPackRevision();
        controller->install();
        ASSERT_TRUE(installEnded(*controller));
        EXPECT_EQ(controller->failureMessage(), OptionalPackInstallController::installFailureMessage());
        EXPECT_FALSE(controller->manager().isInstalled());
        EXPECT_EQ(store().optionalPackRevision(), revision + 1);
        EXPECT_EQ(store().languagePacks().installedController(controller->definition().languageCode), nullptr);
    }
    // Nothing of the failed installs is left among the installed packs.
    for (const QString& file : filesUnder(m_root + QStringLiteral("/LanguagePacks")))
        EXPECT_FALSE(file.endsWith(QStringLiteral("em_alex.bin"))) << file.toStdString();
}

// A definition that fails validation makes the application's factory fail, and so the store's
// opening.
TEST(DefaultPackInstallController, RefusesAnInvalidDefinition)
{
    QTemporaryDir temporary;
    LocalPackServices services(temporary.path());
    OptionalLanguagePackDefinition definition = definitionFor(spanishPack);
    definition.schemaVersion = 2;
    auto refused = services.packInstallController(definition, temporary.path() + QStringLiteral("/LanguagePacks"));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().detail.contains(spanishPack));
    EXPECT_FALSE(QFileInfo::exists(temporary.path() + QStringLiteral("/LanguagePacks")));
}

} // namespace
} // namespace lumavoce::testing
