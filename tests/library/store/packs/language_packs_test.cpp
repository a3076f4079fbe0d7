#include "library/store/packs/language_packs.h"

#include "packs/controller/optional_pack_install_controller.h"
#include "packs/manager/scripted_store.h"
#include "speech/engine/unresolved_language_engine.h"
#include "support/run_task.h"
#include "support/speech/definition_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace lumavoce {
namespace {

using testing::ScriptedStore;

const QString mandarinPack = QStringLiteral("kokoro-zh-CN");
const QString spanishPack = QStringLiteral("kokoro-es");
const QString germanPack = QStringLiteral("piper-de-DE");

// A real install controller over a pack store the test answers for.
class PackService final : public PackInstallControllerService {
public:
    PackService(const QString& id, std::shared_ptr<ScriptedStore> store, const QString& folder)
        : m_controller(testing::definitionFor(id),
                       std::make_unique<ModelPackManager>(testing::definitionFor(id).manifest, folder, store),
                       QString())
    {
    }
    QString packID() const override { return m_controller.definition().id(); }
    void setInstallationChanged(std::function<void()> callback) override
    {
        m_controller.setOnInstallationChanged(std::move(callback));
    }
    OptionalPackInstallController* controller() override { return &m_controller; }

private:
    OptionalPackInstallController m_controller;
};

class RecordingPackServices final : public PackServices {
public:
    QStringList calls;
    TTSEngineRef engine = std::make_shared<UnresolvedLanguageEngine>();

    Result<TTSEngineRef, EngineError> packEngine(const OptionalLanguagePackDefinition& definition,
                                                 const QString&) override
    {
        calls.append(QStringLiteral("engine ") + definition.id());
        return engine;
    }
    QCoro::Task<void> dropPackVoice(QString voiceID, bool piper) override
    {
        calls.append(QStringLiteral("drop ") + (piper ? "piper " : "kokoro ") + voiceID);
        co_return;
    }
};

ModelPackStoreError storeFailure()
{
    return ModelPackStoreError(SafeFileError{SafeFileError::Kind::ioFailure, QStringLiteral("pack"), 5});
}

class Packs : public ::testing::Test {
protected:
    Packs()
    {
        for (const QString& id : {mandarinPack, spanishPack, germanPack}) {
            m_stores[id] = std::make_shared<ScriptedStore>();
            m_states[id] = ModelPackState::notInstalled();
            m_verified[id] = true;
            m_packs.add(std::make_unique<PackService>(id, m_stores[id], m_dir.path()));
        }
    }
    ~Packs() override
    {
        for (auto& [id, store] : m_stores)
            store->answerAll();
        testing::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    }

    PackInstallControllerService* serviceFor(const QString& id) const
    {
        for (const auto& service : m_packs.controllers())
            if (service->packID() == id)
                return service.get();
        return nullptr;
    }
    // Answers every waiting store call with the configured state and verification.
    void answer()
    {
        for (auto& [id, store] : m_stores) {
            for (auto& call : store->statusCalls)
                call->answer(m_states[id]);
            for (auto& call : store->verifyCalls)
                call->answer(m_verified[id] ? ScriptedStore::Done(success())
                                            : ScriptedStore::Done(fail(storeFailure())));
        }
    }
    template<class T>
    std::optional<T> answering(QCoro::Task<T> task)
    {
        auto launched = testing::launch(std::move(task));
        EXPECT_TRUE(testing::spinUntil([&] {
            answer();
            return launched->result.has_value();
        }));
        return launched->result;
    }
    void install(const QString& id)
    {
        m_states[id] = ModelPackState::installed(QStringLiteral("1.0.0"));
        auto refresh = [](ModelPackManager& manager) -> QCoro::Task<bool> {
            auto refreshing = manager.refreshStatus();
            co_await std::move(refreshing);
            co_return true;
        };
        answering(refresh(serviceFor(id)->controller()->manager()));
    }

    QTemporaryDir m_dir;
    std::map<QString, std::shared_ptr<ScriptedStore>> m_stores;
    std::map<QString, ModelPackState> m_states;
    std::map<QString, bool> m_verified;
    RecordingPackServices m_services;
    LanguagePacks m_packs{m_services};
};

TEST_F(Packs, AUsablePackIsAnInstalledOneNotUnderRemoval)
{
    install(mandarinPack);
    install(spanishPack);
    struct Row {
        const char* name;
        ResolvedReadingLanguage language;
        std::optional<QString> tag;
        const char* usable; // the pack that serves it, or null
    };
    const std::vector<Row> rows = {
        {"English", ResolvedReadingLanguage::english(), std::nullopt, nullptr},
        {"a choice required", ResolvedReadingLanguage::choiceRequired(), std::nullopt, nullptr},
        {"unusable", ResolvedReadingLanguage::unusable(), std::nullopt, nullptr},
        {"Mandarin", ResolvedReadingLanguage::mandarin(), QStringLiteral("zh-CN"), "kokoro-zh-CN"},
        {"Spanish", ResolvedReadingLanguage::other(QStringLiteral("es")), QStringLiteral("es"), "kokoro-es"},
        {"German, not installed", ResolvedReadingLanguage::other(QStringLiteral("de-DE")), QStringLiteral("de-DE"),
         nullptr},
        {"Swedish, no pack", ResolvedReadingLanguage::other(QStringLiteral("sv")), QStringLiteral("sv"), nullptr},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(LanguagePacks::packTagFor(row.language), row.tag) << row.name;
        EXPECT_EQ(m_packs.hasUsablePackFor(row.language), row.usable != nullptr) << row.name;
        if (row.tag) {
            PackInstallControllerService* expected = row.usable ? serviceFor(QString::fromLatin1(row.usable)) : nullptr;
            EXPECT_EQ(m_packs.installedController(*row.tag), expected) << row.name;
        }
    }
    EXPECT_TRUE(m_stores[mandarinPack]->verifyCalls.empty()) << "the test reads the state only";

    m_packs.setMaintainingPackID(mandarinPack);
    EXPECT_FALSE(m_packs.hasUsablePackFor(ResolvedReadingLanguage::mandarin()));
    EXPECT_TRUE(m_packs.hasUsablePackFor(ResolvedReadingLanguage::other(QStringLiteral("es"))));
}

TEST_F(Packs, EveryReportedChangeRaisesTheRevisionOnceWhileThePacksLive)
{
    m_packs.watchInstallations();
    QSignalSpy revisions(&m_packs, &LanguagePacks::revisionChanged);
    for (const QString& id : {mandarinPack, spanishPack, germanPack, spanishPack})
        serviceFor(id)->controller()->onInstallationChanged()();
    EXPECT_EQ(m_packs.revision(), 4);
    m_packs.setRevision(4);
    EXPECT_EQ(revisions.count(), 4) << "an equal value notifies nobody";

    RecordingPackServices services;
    auto packs = std::make_unique<LanguagePacks>(services);
    auto store = std::make_shared<ScriptedStore>();
    packs->add(std::make_unique<PackService>(spanishPack, store, m_dir.path()));
    packs->watchInstallations();
    const auto changed = packs->controllers().front()->controller()->onInstallationChanged();
    packs.reset();
    changed(); // the packs are gone: nothing happens
}

TEST_F(Packs, ThePackEngineComesOnlyFromAVerifiedInstallation)
{
    install(spanishPack);
    install(germanPack);
    m_verified[germanPack] = false;
    struct Row {
        const char* tag;
        bool engine;
        QStringList calls;
    };
    const std::vector<Row> rows = {
        {"es", true, {"engine kokoro-es"}},
        {"de-DE", false, {}}, // installed, but its files do not verify
        {"zh-CN", false, {}}, // not installed
        {"sv", false, {}},    // no pack at all
    };
    for (const Row& row : rows) {
        m_services.calls.clear();
        const qint64 revision = m_packs.revision();
        auto engine = answering(m_packs.engineFor(QString::fromLatin1(row.tag)));
        ASSERT_TRUE(engine && engine->hasValue()) << row.tag;
        EXPECT_EQ(**engine, row.engine ? m_services.engine : TTSEngineRef()) << row.tag;
        EXPECT_EQ(m_services.calls, row.calls) << row.tag;
        // A refresh is a reported change; a language without a pack refreshes nothing.
        EXPECT_EQ(m_packs.revision(), revision + (row.tag == QStringLiteral("sv") ? 0 : 1)) << row.tag;
    }

    CancellationToken token;
    token.cancel();
    auto cancelled = answering(m_packs.engineFor(QStringLiteral("es"), token));
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(cancelled->hasValue());
}

TEST_F(Packs, ARemovalIsRefusedWhileAnythingRunsAndChangesNothing)
{
    install(spanishPack);
    RecordingPackServices services;
    auto stranger = std::make_unique<PackService>(spanishPack, std::make_shared<ScriptedStore>(), m_dir.path());
    struct Row {
        const char* name;
        PackInstallControllerService* target;
        bool storeBusy;
        std::optional<QString> mark;
    };
    const std::vector<Row> rows = {
        {"not ours", stranger.get(), false, std::nullopt},
        {"the store is busy", serviceFor(spanishPack), true, std::nullopt},
        {"another removal", serviceFor(spanishPack), false, mandarinPack},
    };
    for (const Row& row : rows) {
        m_packs.setMaintainingPackID(row.mark);
        const qint64 revision = m_packs.revision();
        EXPECT_EQ(m_packs.beginRemoval(row.target, row.storeBusy), nullptr) << row.name;
        EXPECT_EQ(m_packs.maintainingPackID(), row.mark) << row.name;
        EXPECT_EQ(m_packs.revision(), revision) << row.name;
    }
    EXPECT_TRUE(m_stores[spanishPack]->removeCalls.empty());
}

TEST_F(Packs, ARemovalDropsTheVoiceThenClearsTheMarkAndRaisesTheRevisionHoweverTheDeletionEnds)
{
    install(spanishPack);
    install(germanPack);
    struct Row {
        QString pack;
        bool deleted;
        QString drop;
    };
    const std::vector<Row> rows = {
        {spanishPack, true, "drop kokoro " + testing::definitionFor(spanishPack).voiceID},
        {germanPack, false, "drop piper " + testing::definitionFor(germanPack).voiceID},
    };
    for (const Row& row : rows) {
        m_services.calls.clear();
        OptionalPackInstallController* controller = m_packs.beginRemoval(serviceFor(row.pack), false);
        ASSERT_NE(controller, nullptr) << row.pack.toStdString();
        EXPECT_EQ(m_packs.maintainingPackID(), row.pack);
        const qint64 revision = m_packs.revision();
        auto launched = testing::launch(m_packs.finishRemoval(controller));
        ScriptedStore& store = *m_stores[row.pack];
        ASSERT_TRUE(testing::spinUntil([&] { return !store.removeCalls.empty(); }));
        EXPECT_EQ(m_services.calls, QStringList{row.drop});
        EXPECT_EQ(m_packs.maintainingPackID(), row.pack) << "marked until the deletion ends";
        store.removeCalls.back()->answer(row.deleted ? ScriptedStore::Done(success())
                                                     : ScriptedStore::Done(fail(storeFailure())));
        ASSERT_TRUE(testing::spinUntil([&] { return launched->result.has_value(); }));
        EXPECT_EQ(launched->result->hasValue(), row.deleted) << row.pack.toStdString();
        EXPECT_EQ(m_packs.maintainingPackID(), std::nullopt);
        EXPECT_EQ(m_packs.revision(), revision + 1) << row.pack.toStdString();
    }
}

} // namespace
} // namespace lumavoce
