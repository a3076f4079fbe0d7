/*
 * Runs LanguagePacks over real install controllers whose stores answer when the test tells them
 * to, so each test can stop at a chosen point of a refresh, a verification or a deletion. The
 * fixture registers three packs and keeps the state and verification result that each pack's store
 * will give. Tests install packs through that script, call LanguagePacks, and then compare three
 * things: the calls recorded by the services, the pack marked for removal and the revision
 * counter. Install a pack before asking for it, because all three start as not installed.
 */
#include "library/store/packs/language_packs.h"

#include "library/store/packs/scripted_pack_service.h"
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
using PackService = testing::ScriptedPackService;

const QString mandarinPack = QStringLiteral("kokoro-zh-CN");
const QString spanishPack = QStringLiteral("kokoro-es");
const QString germanPack = QStringLiteral("piper-de-DE");

// Keeps the engine and voice calls in the order they arrive, as plain strings that a test can
// compare as one list. Tests that loop over rows clear the list at the start of each row.
class RecordingPackServices final : public PackServices {
public:
    QStringList calls;
    // One instance is handed out for each request, so comparing pointers is enough to tell that an
    // engine came from here and was not null.
    TTSEngineRef engine = std::make_shared<UnresolvedLanguageEngine>();

    Result<TTSEngineRef, EngineError> packEngine(const OptionalLanguagePackDefinition& definition,
                                                 const QString&) override
    {
        calls.append(QStringLiteral("engine ") + definition.id());
        return engine;
    }
    // Finishes without suspending, so the entry is in the list before the caller's next step. That
    // lets a test check that the voice was dropped before the deletion began.
    QCoro::Task<void> dropPackVoice(QString voiceID, bool piper) override
    {
        calls.append(QStringLiteral("drop ") + (piper ? "piper " : "kokoro ") + voiceID);
        co_return;
    }
};

ModelPackStoreError storeFailure()
{
    return testing::packStoreFailure();
}

// The leading colons are needed: inside this namespace a plain `testing` finds lumavoce::testing,
// which holds the scripted helpers, and not GoogleTest's namespace.
class Packs : public ::testing::Test {
protected:
    Packs()
    {
        for (const QString& id : {mandarinPack, spanishPack, germanPack}) {
            // The store made here is shared: the pack's manager works with it while m_scripted
            // keeps it under the pack ID, so a test can look up the calls the manager made and
            // answer them.
            m_packs.add(std::make_unique<PackService>(testing::definitionFor(id), m_scripted.add(id), m_dir.path()));
        }
    }
    // Calls still waiting are answered while the members exist, since this body runs before they
    // are destroyed. The condition is never true, so the loop spins for the full 20 ms and gives
    // resumed tasks time to finish.
    ~Packs() override
    {
        m_scripted.answerAll();
        testing::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    }

    // The result is still owned by m_packs. An ID that was not registered gives null, and
    // install() dereferences the result without a check, so pass it one of the three packs above.
    PackInstallControllerService* serviceFor(const QString& id) const
    {
        for (const auto& service : m_packs.controllers())
            if (service->packID() == id)
                return service.get();
        return nullptr;
    }
    template<class T>
    std::optional<T> answering(QCoro::Task<T> task)
    {
        return m_scripted.answering(std::move(task));
    }
    void install(const QString& id) { m_scripted.install(id, *serviceFor(id)); }

    // Declaration order matters here. The three references bind to maps inside m_scripted and
    // m_packs takes m_services, so those come first; destruction runs backwards, so the packs go
    // before the services, the stores and the folder.
    QTemporaryDir m_dir;
    testing::ScriptedPackStores m_scripted;
    std::map<QString, std::shared_ptr<ScriptedStore>>& m_stores = m_scripted.stores;
    std::map<QString, ModelPackState>& m_states = m_scripted.states;
    std::map<QString, bool>& m_verified = m_scripted.verified;
    RecordingPackServices m_services;
    LanguagePacks m_packs{m_services};
};

TEST_F(Packs, AUsablePackIsAnInstalledOneNotUnderRemoval)
{
    // German stays registered but not installed, which separates "has a pack" from "has a usable
    // pack" in the rows below.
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
        // Rows without a tag have no pack to look up, so the controller is compared just for the
        // rows with one. German and Swedish both expect null, one for a pack that is not installed
        // and one for a missing pack.
        if (row.tag) {
            PackInstallControllerService* expected = row.usable ? serviceFor(QString::fromLatin1(row.usable)) : nullptr;
            EXPECT_EQ(m_packs.installedController(*row.tag), expected) << row.name;
        }
    }
    EXPECT_TRUE(m_stores[mandarinPack]->verifyCalls.empty()) << "the test reads the state only";

    // The Mandarin pack is still installed at this point; the mark alone makes it unusable.
    // Spanish stays usable, so the mark affects one pack and not the whole set.
    m_packs.setMaintainingPackID(mandarinPack);
    EXPECT_FALSE(m_packs.hasUsablePackFor(ResolvedReadingLanguage::mandarin()));
    EXPECT_TRUE(m_packs.hasUsablePackFor(ResolvedReadingLanguage::other(QStringLiteral("es"))));
}

TEST_F(Packs, EveryReportedChangeRaisesTheRevisionOnceWhileThePacksLive)
{
    m_packs.watchInstallations();
    QSignalSpy revisions(&m_packs, &LanguagePacks::revisionChanged);
    // Spanish appears twice on purpose: four reports from three packs must give revision 4, so
    // repeated reports from one pack are not merged. The second pair of parentheses calls the
    // callback that the first returns.
    for (const QString& id : {mandarinPack, spanishPack, germanPack, spanishPack})
        serviceFor(id)->controller()->onInstallationChanged()();
    EXPECT_EQ(m_packs.revision(), 4);
    m_packs.setRevision(4);
    EXPECT_EQ(revisions.count(), 4) << "an equal value notifies nobody";

    RecordingPackServices services;
    auto packs = std::make_unique<LanguagePacks>(services);
    auto store = std::make_shared<ScriptedStore>();
    packs->add(std::make_unique<PackService>(testing::definitionFor(spanishPack), store, m_dir.path()));
    packs->watchInstallations();
    // Copied out because the controller holding the callback is destroyed with the packs on the
    // next line. The copy must then notice that its target is gone.
    const auto changed = packs->controllers().front()->controller()->onInstallationChanged();
    packs.reset();
    changed(); // the packs are gone: nothing happens
}

TEST_F(Packs, ThePackEngineComesOnlyFromAVerifiedInstallation)
{
    install(spanishPack);
    install(germanPack);
    // The pack's state stays installed and just the verification answer changes, so this row fails
    // for its files and not for its status.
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
        // Having no usable engine is a successful result that holds a null engine, not an error.
        // The outer optional is empty if the task never finished, hence both checks before the
        // double dereference.
        ASSERT_TRUE(engine && engine->hasValue()) << row.tag;
        EXPECT_EQ(**engine, row.engine ? m_services.engine : TTSEngineRef()) << row.tag;
        EXPECT_EQ(m_services.calls, row.calls) << row.tag;
        // A refresh is a reported change; a language without a pack refreshes nothing.
        EXPECT_EQ(m_packs.revision(), revision + (row.tag == QStringLiteral("sv") ? 0 : 1)) << row.tag;
    }

    CancellationToken token;
    // Cancelled before the call starts, for a pack that gave an engine in the first row. The
    // result must be an error, so a caller can tell cancellation from a language without an
    // engine.
    token.cancel();
    auto cancelled = answering(m_packs.engineFor(QStringLiteral("es"), token));
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(cancelled->hasValue());
}

TEST_F(Packs, ARemovalIsRefusedWhileAnythingRunsAndChangesNothing)
{
    install(spanishPack);
    // Has the same definition, and so the same pack ID, as the registered Spanish service.
    // Refusing it shows that a removal goes by the service object and not by its ID.
    auto stranger = std::make_unique<PackService>(testing::definitionFor(spanishPack),
                                                  std::make_shared<ScriptedStore>(), m_dir.path());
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
        // Read after the mark is set, so a change caused by the setup is not blamed on the refused
        // removal.
        const qint64 revision = m_packs.revision();
        EXPECT_EQ(m_packs.beginRemoval(row.target, row.storeBusy), nullptr) << row.name;
        // In the last row the mark belongs to Mandarin while Spanish is the target. A refusal must
        // leave that mark alone, or the removal under way would lose it.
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
        // Launched without answering the stores, because the test has to look at the state while
        // the deletion is still waiting.
        auto launched = testing::launch(m_packs.finishRemoval(controller));
        ScriptedStore& store = *m_stores[row.pack];
        ASSERT_TRUE(testing::spinUntil([&] { return !store.removeCalls.empty(); }));
        // The deletion has reached the store but has no answer yet, so finding the drop here
        // proves the order: first the voice, then the files.
        EXPECT_EQ(m_services.calls, QStringList{row.drop});
        EXPECT_EQ(m_packs.maintainingPackID(), row.pack) << "marked until the deletion ends";
        store.removeCalls.back()->answer(row.deleted ? ScriptedStore::Done(success())
                                                     : ScriptedStore::Done(fail(storeFailure())));
        ASSERT_TRUE(testing::spinUntil([&] { return launched->result.has_value(); }));
        EXPECT_EQ(launched->result->hasValue(), row.deleted) << row.pack.toStdString();
        EXPECT_EQ(m_packs.maintainingPackID(), std::nullopt);
        // The baseline was read after beginRemoval, so this one step comes from finishRemoval. The
        // German row fails its deletion and must still count up by one and lose its mark.
        EXPECT_EQ(m_packs.revision(), revision + 1) << row.pack.toStdString();
    }
}

} // namespace
} // namespace lumavoce
