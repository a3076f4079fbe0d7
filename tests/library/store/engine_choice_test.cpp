/*
 * Checks which speech engine the store picks for a reading plan, and what taking away an optional
 * language pack does to that choice and to the player. The fixture scripts the pack stores, the
 * pack engines and the answer to which languages a system voice reads. Status, verification and
 * removal calls stay pending until a test has them answered. So a test either launches a
 * coroutine, spins until the wanted call has arrived and then interferes, or goes through
 * answering(), which gives the answers along the way.
 */
#include "reading_fixture.h"

#include "library/store/packs/scripted_pack_service.h"
#include "playback/playback_state.h"
#include "speech/engine/speech_error.h"

#include <QSignalSpy>

namespace lumavoce {
namespace {

using testing::ScriptedStore;

using PackService = testing::ScriptedPackService;
using testing::refreshed;

ModelPackStoreError storeFailure()
{
    return testing::packStoreFailure();
}

// These IDs are also the keys of the scripted stores, states and verification results, and the
// tail of the identifier that a pack's scripted engine gets.
const QString mandarinPack = QStringLiteral("kokoro-zh-CN");
const QString spanishPack = QStringLiteral("kokoro-es");
const QString germanPack = QStringLiteral("piper-de-DE");

// SetUp makes the three packs known to the store; a test calls install() itself for the pack it
// needs. Engines are told apart by identifier alone, so the scripts give pack engines names that
// no system voice has.
class EngineChoice : public testing::ReadingStore {
protected:
    void SetUp() override
    {
        // All scripts go into m_record before the base SetUp runs at the end, so whatever it
        // builds from the record already finds them.
        m_record->hasEnglishEngine = true;
        m_record->packIDs = {mandarinPack, spanishPack, germanPack};
        // Every language has a system voice that reads it, but Japanese.
        m_record->systemVoiceReads = [](const QString& tag) { return !tag.startsWith(u"ja"); };
        // Lets a removal awaited through answering() finish by itself. A test that wants to pick
        // the outcome of a removal spins without calling answer() and answers the recorded call by
        // hand.
        m_scripted.answersRemovals = true;
        // Each pack is added before a controller can be made for it: m_stores is a std::map, so
        // looking up an unknown ID in makeController would insert a null store.
        for (const QString& id : std::as_const(m_record->packIDs))
            m_scripted.add(id);
        m_record->makeController = [this](const OptionalLanguagePackDefinition& definition) {
            return std::unique_ptr<PackInstallControllerService>(
                std::make_unique<PackService>(definition, m_stores[definition.id()], m_root + "/packs"));
        };
        // The identifier is built from the pack ID, for example "pack.kokoro-zh-CN", which is how
        // the decision table sees that the pack's engine was chosen. The record keeps a reference
        // to the engine as well.
        m_record->packEngine = [this](const OptionalLanguagePackDefinition& definition, const QString&) {
            auto engine = std::make_shared<ScriptedTTSEngine>(clock(), QStringLiteral("pack.") + definition.id());
            m_record->engines.push_back(engine);
            return Result<TTSEngineRef, EngineError>(TTSEngineRef(engine));
        };
        testing::ReadingStore::SetUp();
    }
    void TearDown() override
    {
        // Pending calls are answered before the base fixture is taken down, so that no coroutine
        // is left waiting for a script.
        m_scripted.answerAll();
        testing::ReadingStore::TearDown();
    }

    void answer() { m_scripted.answer(); }
    // Runs the task while answering the scripted calls it waits for. The optional is empty when no
    // result came, so callers check it before they look at the Result inside.
    template<class T>
    std::optional<T> answering(QCoro::Task<T> task)
    {
        return m_scripted.answering(std::move(task));
    }
    // The ID must belong to a pack that the store has a controller for: serviceFor() gives null
    // for others, and its result is dereferenced here.
    void install(const QString& id) { m_scripted.install(id, *serviceFor(id)); }
    // The pointer is borrowed from the store's list of controllers and must not be kept longer
    // than that list holds the service. Null means that no controller has this pack ID.
    PackInstallControllerService* serviceFor(const QString& id)
    {
        for (const auto& service : store().languagePacks().controllers())
            if (service->packID() == id)
                return service.get();
        return nullptr;
    }
    // Metadata with `tags`; none at all for no tags, unless `withoutTags` asks for metadata that
    // holds none (what detection gives a text whose language it cannot tell).
    static ReadingPlan planIn(const QStringList& tags, bool unrecognized = false, bool withoutTags = false)
    {
        ReadingPlan plan = testing::planOf(QUuid::createUuid(), 4);
        // Three cases differ here: planIn({}) leaves the metadata unset, planIn({}, false, true)
        // sets metadata with an empty tag list, and planIn({"en"}, true) sets one good tag
        // together with the unrecognized flag. The choice treats the first quite unlike the other
        // two.
        if (!tags.isEmpty() || unrecognized || withoutTags) {
            DocumentLanguageMetadata metadata = DocumentLanguageMetadata::fromRawTags(tags);
            // Set by hand after parsing, so it replaces whatever fromRawTags() concluded from the
            // tags.
            metadata.containsUnrecognizedTags = unrecognized;
            plan.languageMetadata = metadata;
        }
        return plan;
    }

    // Declared ahead of the references below, because members are initialised in declaration order
    // and these bind to its maps. Writing through m_states or m_verified changes what the scripted
    // stores are going to answer.
    testing::ScriptedPackStores m_scripted;
    std::map<QString, std::shared_ptr<ScriptedStore>>& m_stores = m_scripted.stores;
    std::map<QString, ModelPackState>& m_states = m_scripted.states;
    std::map<QString, bool>& m_verified = m_scripted.verified;
};

// The notices are compared as whole strings, so a changed word in the store's text has to be
// changed here too.
const QString choiceNotice =
    QStringLiteral("This book's language information needs a choice. Open Settings → Reading → Book language.");
const QString mandarinNotice = QStringLiteral("Install Yunxi in Settings → Languages for offline neural Mandarin. "
                                              "Using an installed Mandarin system voice if available.");
const QString installNotice = QStringLiteral("Install this language in Settings → Languages for offline neural "
                                             "speech. Using a matching installed system voice if available.");
const QString systemNotice =
    QStringLiteral("This reading language uses a matching installed system voice if available.");
// Besides being expected notices, this text and mandarinUnread mark the table rows whose choice
// must also carry an unreadableReason.
const QString japaneseUnread =
    QStringLiteral("The system voice cannot read Japanese text. No Japanese voice is included in this build.");
const QString mandarinUnread = QStringLiteral("The system voice cannot read Mandarin Chinese text. Install the "
                                              "Mandarin Chinese voice in Settings → Languages to hear this book.");
const QString naturalVoiceNotice = QStringLiteral(
    "The natural voice is not installed. To get it, run scripts/setup --neural-voice in Lumavoce's source folder "
    "and build again. Until then, the system voice reads.");

// The rows share one fixture and run in order, and nothing undoes what a row's "before" changed.
// The row with the verified Mandarin pack therefore stands ahead of those that spoil the pack, and
// the row without metadata ahead of the one that takes the English voice away. A new row must fit
// the state left by those above it.
TEST_F(EngineChoice, TheDecisionTable)
{
    install(mandarinPack);
    // An empty "before" changes nothing. For fallback and notice, nullopt is an expectation of its
    // own: the choice must have none.
    struct Row {
        const char* name;
        ReadingPlan plan;
        std::function<void()> before;
        QString primary;
        std::optional<QString> fallback;
        std::optional<QString> notice;
    };
    // A fallback is expected only beside a neural primary, English or Mandarin; a system voice has
    // nothing behind it. Metadata that does not come down to one usable language gives the engine
    // that asks for a selection. Italian gets systemNotice and not installNotice because its pack
    // is not in packIDs, and zh-HK does not use the installed zh-CN pack.
    const std::vector<Row> rows = {
        {"no metadata", planIn({}), {}, "kokoro.onnx.cpu.english", QStringLiteral("apple.system"), std::nullopt},
        {"metadata without a tag",
         planIn({}, false, true),
         {},
         "language.selection.required",
         std::nullopt,
         choiceNotice},
        {"two tags", planIn({"en", "fr"}), {}, "language.selection.required", std::nullopt, choiceNotice},
        {"unrecognised tag", planIn({"en"}, true), {}, "language.selection.required", std::nullopt, choiceNotice},
        {"und", planIn({"und"}), {}, "language.selection.required", std::nullopt, choiceNotice},
        {"zxx", planIn({"zxx"}), {}, "language.selection.required", std::nullopt, choiceNotice},
        {"Mandarin with a verified pack",
         planIn({"zh-CN"}),
         {},
         "pack.kokoro-zh-CN",
         QStringLiteral("apple.system.zh-CN"),
         std::nullopt},
        {"Mandarin whose model file changed", planIn({"zh-CN"}), [&] { m_verified[mandarinPack] = false; },
         "apple.system.zh-CN", std::nullopt, mandarinNotice},
        {"Mandarin without a pack", planIn({"zh-CN"}), [&] { m_states[mandarinPack] = ModelPackState::notInstalled(); },
         "apple.system.zh-CN", std::nullopt, mandarinNotice},
        {"Spanish override, no pack", planIn({"es"}), {}, "apple.system.es", std::nullopt, installNotice},
        {"outside the catalogue", planIn({"sv"}), {}, "apple.system.sv", std::nullopt, systemNotice},
        // A catalogue language whose pack this build does not carry: no pack to install.
        {"Italian, not in this build", planIn({"it-IT"}), {}, "apple.system.it-IT", std::nullopt, systemNotice},
        {"Hong Kong Chinese", planIn({"zh-HK"}), {}, "apple.system.zh-HK", std::nullopt, systemNotice},
        {"Japanese, which no installed voice reads",
         planIn({"ja"}),
         {},
         "apple.system.ja",
         std::nullopt,
         japaneseUnread},
        {"Mandarin without a pack or a voice that reads it", planIn({"zh-CN"}),
         [&] { m_record->systemVoiceReads = [](const QString&) { return false; }; }, "apple.system.zh-CN", std::nullopt,
         mandarinUnread},
        // A model known missing before Play: the voice that can speak reads, and says why.
        {"English whose natural voice is not installed", planIn({"en"}),
         [&] { m_record->englishVoiceInstalled = false; }, "apple.system", std::nullopt, naturalVoiceNotice},
    };
    for (const Row& row : rows) {
        if (row.before)
            row.before();
        auto choosing = store().reading().chooseSpeechEngine(row.plan);
        auto chosen = answering(std::move(choosing));
        ASSERT_TRUE(chosen && chosen->hasValue()) << row.name;
        // The first dereference opens the optional from answering(), the second the Result; the
        // assertion above covers both.
        const SpeechEngineChoice& choice = **chosen;
        EXPECT_EQ(choice.primary->identifier(), row.primary) << row.name;
        EXPECT_EQ(choice.fallback ? std::optional<QString>(choice.fallback->identifier()) : std::nullopt, row.fallback)
            << row.name;
        EXPECT_EQ(choice.notice, row.notice) << row.name;
        // Only a primary known not to read the book says so when it fails, in the notice's words.
        const bool unread = row.notice == japaneseUnread || row.notice == mandarinUnread;
        EXPECT_EQ(choice.unreadableReason, unread ? row.notice : std::nullopt) << row.name;
    }
}

// Stops the choice at a known wait, changes the world there, and lets it finish. A removal mark
// must turn the choice to the system voice, while a cancellation must end it with an error.
TEST_F(EngineChoice, ARemovalOrACancellationDuringTheWaitsIsSeenAfterEachWait)
{
    install(mandarinPack);
    const ReadingPlan mandarin = planIn({"zh-CN"});
    // At refresh the status call is still unanswered; at verification the status has been answered
    // and the verify call is the one pending.
    enum class At { refresh, verification };
    enum class What { removalMark, cancellation };
    for (At at : {At::refresh, At::verification}) {
        for (What what : {What::removalMark, What::cancellation}) {
            // The trace number names the combination: 0 is refresh with a removal mark, 1 refresh
            // with a cancellation, 2 verification with a removal mark, 3 verification with a
            // cancellation.
            SCOPED_TRACE(int(at) * 2 + int(what));
            const qint64 revision = store().optionalPackRevision();
            CancellationToken token;
            ScriptedStore& packStore = *m_stores[mandarinPack];
            // The call lists keep growing over the four runs, so a new call is recognised by
            // comparing with the sizes taken just before the launch.
            const std::size_t statusBefore = packStore.statusCalls.size();
            const std::size_t verifyBefore = packStore.verifyCalls.size();
            auto launched = testing::launch(store().reading().chooseSpeechEngine(mandarin, token));
            ASSERT_TRUE(testing::spinUntil([&] { return packStore.statusCalls.size() > statusBefore; }));
            if (at == At::verification) {
                // Answering only this call, with the installed state, carries the choice on to the
                // verification and leaves it waiting there.
                packStore.statusCalls.back()->answer(m_states[mandarinPack]);
                ASSERT_TRUE(testing::spinUntil([&] { return packStore.verifyCalls.size() > verifyBefore; }));
            }
            if (what == What::removalMark)
                store().languagePacks().setMaintainingPackID(mandarinPack);
            else
                token.cancel();
            ASSERT_TRUE(testing::spinUntil([&] {
                answer();
                return launched->result.has_value();
            }));
            if (what == What::removalMark) {
                ASSERT_TRUE(launched->result->hasValue());
                EXPECT_EQ((*launched->result)->primary->identifier(), QStringLiteral("apple.system.zh-CN"));
                EXPECT_EQ((*launched->result)->notice, mandarinNotice);
                // Setting the mark raises the revision by exactly one. It is checked before the
                // mark is cleared below, and each run reads its own starting value.
                EXPECT_EQ(store().optionalPackRevision(), revision + 1);
            } else {
                EXPECT_FALSE(launched->result->hasValue());
            }
            // Without this the next run would begin with the pack already marked and would not get
            // as far as the wait it wants to interrupt.
            store().languagePacks().setMaintainingPackID(std::nullopt);
        }
    }
}

// The lookup answers from the state the controller last learned. It is asked before, during and
// after a refresh to show that it neither starts one nor waits for one.
TEST_F(EngineChoice, TheInstalledControllerTestNeitherRefreshesNorVerifies)
{
    EXPECT_EQ(store().languagePacks().installedController(QStringLiteral("zh-CN")), nullptr);
    // This changes only what the scripted store will answer; the controller does not know of it
    // until a refresh has been answered.
    m_states[mandarinPack] = ModelPackState::installed(QStringLiteral("1.0.0"));
    PackInstallControllerService* service = serviceFor(mandarinPack);
    auto launched = testing::launch(refreshed(service->controller()->manager()));
    EXPECT_EQ(store().languagePacks().installedController(QStringLiteral("zh-CN")), nullptr) << "refresh pending";
    ASSERT_TRUE(testing::spinUntil([&] {
        answer();
        return launched->result.has_value();
    }));
    EXPECT_EQ(store().languagePacks().installedController(QStringLiteral("zh-CN")), service);
    // The bare language tag finds the same pack as the full tag with its region.
    EXPECT_EQ(store().languagePacks().installedController(QStringLiteral("zh")), service);
    EXPECT_EQ(store().languagePacks().installedController(QStringLiteral("es")), nullptr);
    EXPECT_TRUE(m_stores[mandarinPack]->verifyCalls.empty());
    // A pack under maintenance no longer counts as installed, even though its state has not
    // changed.
    store().languagePacks().setMaintainingPackID(mandarinPack);
    EXPECT_EQ(store().languagePacks().installedController(QStringLiteral("zh-CN")), nullptr);
}

TEST_F(EngineChoice, RemovalIsRefusedWhileAnythingRunsAndChangesNothing)
{
    install(spanishPack);
    PackInstallControllerService* spanish = serviceFor(spanishPack);
    // Has the definition of the installed Spanish pack but is not the store's own service object,
    // so a matching pack ID is not enough to be accepted for removal.
    PackService stranger(testing::definitionFor(spanishPack), std::make_shared<ScriptedStore>(), m_root + "/x");
    struct Row {
        const char* name;
        PackInstallControllerService* target;
        std::function<void()> set;
        std::function<void()> unset;
    };
    const std::vector<Row> rows = {
        {"not ours", &stranger, [] {}, [] {}},
        {"importing", spanish, [&] { store().setIsImporting(true); }, [&] { store().setIsImporting(false); }},
        {"another removal", spanish, [&] { store().languagePacks().setMaintainingPackID(mandarinPack); },
         [&] { store().languagePacks().setMaintainingPackID(std::nullopt); }},
    };
    for (const Row& row : rows) {
        // The obstacle is set up before the revision and the mark are read, so its own effect on
        // them is not taken for a change made by the refused removal. In the last row the mark
        // must still name the Mandarin pack afterwards.
        row.set();
        const qint64 revision = store().optionalPackRevision();
        const auto mark = store().maintainingOptionalPackID();
        auto removing = store().removeOptionalPack(row.target);
        auto removed = answering(std::move(removing));
        ASSERT_TRUE(removed) << row.name;
        ASSERT_FALSE(removed->hasValue()) << row.name;
        // std::get throws if the error holds another alternative, so this line also checks the
        // kind of error.
        EXPECT_EQ(std::get<SpeechError>(removed->error()), SpeechError::unavailable) << row.name;
        EXPECT_EQ(store().optionalPackRevision(), revision) << row.name;
        EXPECT_EQ(store().maintainingOptionalPackID(), mark) << row.name;
        EXPECT_TRUE(m_stores[spanishPack]->removeCalls.empty()) << row.name;
        row.unset();
    }
}

TEST_F(EngineChoice, RemovingThePackOfThePlayingBookMovesItOntoTheSystemVoice)
{
    install(mandarinPack);
    DocumentRecord* record = addRecord(QStringLiteral("Mandarin"));
    ReadingPlan plan = testing::planOf(record->id(), 8);
    plan.languageMetadata = DocumentLanguageMetadata::fromRawTags({"zh-CN"});
    auto packEngine = std::make_shared<ScriptedTTSEngine>(clock(), QStringLiteral("kokoro.onnx.cpu.mandarin"));
    // Index, rate and chapter starts are chosen to be recognisable: segment 3 of 8 and a rate of
    // 1.15 would not survive a load that fell back to the beginning or to a normal rate.
    player().load({.plan = plan, .startIndex = 3, .engine = packEngine, .rate = 1.15f});
    player().setChapterStartSegmentIndices({0, 4});
    store().reading().setActiveDocument(record);
    player().play();
    settle();
    ASSERT_TRUE(player().isActive());

    const qint64 revision = store().optionalPackRevision();
    auto launched = testing::launch(store().removeOptionalPack(serviceFor(mandarinPack)));
    // Nothing answers the removal yet, so the checks that follow describe the state while the
    // deletion is still pending: the player must have left the pack before its files go.
    ASSERT_TRUE(testing::spinUntil([&] { return !m_stores[mandarinPack]->removeCalls.empty(); }));
    EXPECT_EQ(store().maintainingOptionalPackID(), mandarinPack);
    EXPECT_EQ(player().engineID(), QStringLiteral("apple.system.zh-CN"));
    EXPECT_EQ(player().state(), PlaybackState::idle) << "loading stopped playback";
    EXPECT_EQ(player().segmentIndex(), 3);
    // The move keeps the segment but not a place within it; the system voice starts segment 3 from
    // its beginning.
    EXPECT_EQ(player().segmentOffset(), 0);
    EXPECT_FLOAT_EQ(player().rate(), 1.15f);
    EXPECT_EQ(player().chapterStartSegmentIndices(), (QList<qint64>{0, 4}));
    EXPECT_TRUE(player().fallbackNotice().value_or(QString()).startsWith("The installed voice pack was removed."));
    EXPECT_EQ(record->engineID(), QStringLiteral("apple.system.zh-CN")) << "saved after the move";
    EXPECT_FALSE(store().context().hasChanges());
    // The entry pairs the engine family with the voice ID from the pack's definition, showing that
    // the loaded voice was let go before the deletion ended.
    EXPECT_EQ(m_record->droppedVoices, QStringList{"kokoro " + testing::definitionFor(mandarinPack).voiceID});

    // A failing deletion still ends the maintenance and raises the revision.
    m_stores[mandarinPack]->removeCalls.back()->answer(ScriptedStore::Done(fail(storeFailure())));
    ASSERT_TRUE(testing::spinUntil([&] { return launched->result.has_value(); }));
    EXPECT_FALSE(launched->result->hasValue());
    EXPECT_EQ(store().maintainingOptionalPackID(), std::nullopt);
    EXPECT_GE(store().optionalPackRevision(), revision + 1);
}

TEST_F(EngineChoice, RemovingAnotherPackLeavesAnEnglishBookAloneAndDropsPiperVoicesFromPiper)
{
    install(germanPack);
    DocumentRecord* record = addPDFBook(QStringLiteral("English"));
    open(record);
    const QString engine = player().engineID();
    // Engine and plan are taken before the removal and compared after it, since a pack the open
    // book does not use must not cause a reload.
    const auto plan = player().plan();
    auto removing = store().removeOptionalPack(serviceFor(germanPack));
    auto removed = answering(std::move(removing));
    ASSERT_TRUE(removed && removed->hasValue());
    EXPECT_EQ(player().engineID(), engine);
    EXPECT_EQ(player().plan(), plan);
    // The German pack is a Piper pack, so its voice must be dropped from that family and from no
    // other.
    EXPECT_EQ(m_record->droppedVoices, QStringList{"piper " + testing::definitionFor(germanPack).voiceID});
    EXPECT_EQ(store().maintainingOptionalPackID(), std::nullopt);
}

} // namespace
} // namespace lumavoce
