/*
 * Opens stores over a scratch directory, with services that write their calls into a shared
 * record, and checks what each opening did. Tests steer an opening beforehand through flags,
 * results and callbacks on that record. Afterwards they compare the recorded steps and calls, the
 * returned store or its error, and the files on disk. A test that passes a root bypasses the
 * default data folder named in the record. The error text test builds its errors by hand and opens
 * nothing.
 */
#include "library/store/app_store.h"

#include "recording_store_services.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <sys/stat.h>
#include <unistd.h>

namespace lumavoce {
namespace {

// Reads the entry itself with lstat, so a link reports its own mode and not its target's. The mask
// drops the file type and keeps the permission, set-id and sticky bits. If the call fails, the
// zeroed struct makes the result 0 besides the reported failure.
int modeOf(const QString& path)
{
    struct stat status { };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    return int(status.st_mode & 07777);
}

// A failed assertion returns from this helper alone, and the calling test carries on. chmod
// follows links, unlike modeOf.
void setMode(const QString& path, int mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// Gives an empty string for a path that does not exist, so the path must be there first. Roots are
// compared as strings below, and a temporary directory reached through a link would otherwise not
// match what the store reports.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_base = canonical(m_dir.path());
        m_record->dataFolder = m_base + QStringLiteral("/share/LumavoceDesktop");
    }

    Result<std::unique_ptr<AppStore>, AppStoreOpenError> open(AppStoreOptions options = {})
    {
        // The services receive whatever m_record points to at this moment. A test that puts a new
        // record in its place therefore affects later openings, not stores already open.
        return AppStore::open(std::make_unique<RecordingStoreServices>(m_record), std::move(options));
    }

    // Uses EXPECT because ASSERT needs a function that returns void. The result is null after a
    // failed opening, so each caller has to check it before use.
    std::unique_ptr<AppStore> openOrFail(AppStoreOptions options = {})
    {
        auto store = open(std::move(options));
        EXPECT_TRUE(store.hasValue()) << (store ? 0 : store.error().step);
        return store ? std::move(*store) : nullptr;
    }

    AppStoreOptions atRoot(const QString& root) const
    {
        AppStoreOptions options;
        options.root = root;
        return options;
    }

    QString path(const QString& relative) const { return m_base + u'/' + relative; }

    QTemporaryDir m_dir;
    QString m_base;
    std::shared_ptr<ServiceRecord> m_record = std::make_shared<ServiceRecord>();
};

TEST_F(Store, FirstLaunchMakesAPrivateDataFolderAndAnEmptyLibraryInStepOrder)
{
    // Makes the parent alone. The data folder inside it is left for the opening to create, so the
    // 0700 checked below is the mode the store gave it.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("share"))));
    const auto store = openOrFail();
    ASSERT_TRUE(store);

    const QString root = m_record->dataFolder;
    EXPECT_EQ(store->root(), root);
    EXPECT_EQ(modeOf(root), 0700);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Library.store")).isFile());
    EXPECT_TRUE(store->documents().isEmpty());
    EXPECT_EQ(store->message(), std::nullopt);
    // The opening passes some of these folder names to its services, yet a first launch creates
    // none of the folders.
    for (const char* folder : {"Documents", "Highlights", "ImportInbox", "LanguagePacks", "PendingRemoval"})
        EXPECT_FALSE(QFileInfo::exists(root + u'/' + QLatin1String(folder))) << folder;

    EXPECT_TRUE(store->reading().publishesBookMetadata());
    EXPECT_TRUE(store->preferenceDefaults());
    EXPECT_NE(store->startCue(), nullptr);
    EXPECT_FALSE(store->imports().bookkeeping().deferredIncludedBookDelivery());
    EXPECT_EQ(store->languagePacks().controllers().size(), 2u);
    EXPECT_EQ(store->imports().localInbox().directory, root + QStringLiteral("/ImportInbox"));
    EXPECT_EQ(store->imports().sharedInbox(), std::nullopt);
    // The first pair of parentheses fetches the provider, the second calls it and yields the task
    // that waitFor runs to its end.
    auto storefront = store->imports().storefrontProvider()();
    EXPECT_EQ(QCoro::waitFor(storefront), std::nullopt);

    QStringList expected;
    // Appends the step's own line and then the calls expected during it, so step(16,
    // {"highlightStore Highlights"}) adds "step 16" followed by "highlightStore Highlights". A
    // step without a list must make no recorded call.
    auto step = [&](int number, QStringList calls = {}) {
        expected.append(QStringLiteral("step %1").arg(number));
        expected.append(calls);
    };
    step(1);
    step(2, {"presentationBuilder"});
    step(3, {"authorMetadata"});
    step(4);
    step(5, {"extractors"});
    step(6);
    step(7);
    step(8, {"standardPreferences"});
    step(9);
    step(10, {"defaultDataFolder"});
    for (int number = 11; number <= 14; ++number)
        step(number);
    step(15, {"documentImporter Documents 104857600"});
    step(16, {"highlightStore Highlights"});
    step(17);
    step(18);
    step(19, {"defaultStorefrontProvider"});
    step(20);
    step(21);
    step(22, {"optionalLanguageDefinitions"});
    // Both controllers belong to one step, and their order is part of the expectation: pack-0
    // comes before pack-1.
    step(23, {"packInstallController pack-0 LanguagePacks", "packInstallController pack-1 LanguagePacks"});
    step(24, {"englishEngine"});
    step(25, {"startCue"});
    step(26, {"systemEngine en-US", "player"});
    for (int number = 27; number <= 31; ++number)
        step(number);
    step(32, {"finishPendingRemovals"});
    step(33, {"recoverInterruptedImports"});
    step(34, {"startAuthorBackfill"});
    step(35);
    step(36, {"deliverIncludedBooksIfNeeded"});
    // Comparing the whole list catches an extra, missing or moved call as well as a changed
    // argument. A new opening step or service call needs an entry above.
    EXPECT_EQ(m_record->calls, expected);
}

TEST_F(Store, AGivenRootRunsWithoutPreferencesCueMetadataBackfillOrDelivery)
{
    for (const bool delivers : {true, false}) {
        // Both rounds share one record, so the first round's calls have to go before the second is
        // judged. Each round also gets its own root, a or b, so the second does not reopen the
        // first library.
        m_record->calls.clear();
        AppStoreOptions options = atRoot(path(delivers ? QStringLiteral("a") : QStringLiteral("b")));
        options.deliversIncludedBooks = delivers;
        const auto store = openOrFail(std::move(options));
        ASSERT_TRUE(store);
        EXPECT_EQ(store->preferenceDefaults(), nullptr);
        EXPECT_FALSE(store->reading().publishesBookMetadata());
        EXPECT_EQ(store->startCue(), nullptr);
        // The option shows up here inverted: true gives false, false gives true. In both rounds
        // the delivery call itself stays absent, because a given root is enough to suppress it.
        EXPECT_EQ(store->imports().bookkeeping().deferredIncludedBookDelivery(), !delivers);
        auto storefront = store->imports().storefrontProvider()();
        EXPECT_EQ(QCoro::waitFor(storefront), QStringLiteral("USA"));
        for (const char* absent : {"standardPreferences", "defaultDataFolder", "defaultStorefrontProvider", "startCue",
                                   "startAuthorBackfill", "deliverIncludedBooksIfNeeded"})
            EXPECT_FALSE(m_record->calls.contains(QLatin1String(absent))) << absent << " delivers " << delivers;
    }
}

TEST_F(Store, AWidenedDataFolderIsMadePrivateAgain)
{
    const QString root = path(QStringLiteral("root"));
    ASSERT_TRUE(QDir().mkpath(root));
    // The mode is set explicitly because what mkpath leaves depends on the umask of the process.
    setMode(root, 0755);
    const auto store = openOrFail(atRoot(root));
    ASSERT_TRUE(store);
    EXPECT_EQ(modeOf(root), 0700);
}

TEST_F(Store, ALinkedDataFolderIsFollowedOnceAndItsTargetMadePrivate)
{
    const QString target = path(QStringLiteral("target"));
    const QString link = path(QStringLiteral("link"));
    ASSERT_TRUE(QDir().mkpath(target));
    setMode(target, 0755);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);

    const auto store = openOrFail(atRoot(link));
    ASSERT_TRUE(store);
    // The store reports the resolved path, not the link it was given. Since m_base is canonical
    // already, the link made here is the one difference between the two paths.
    EXPECT_EQ(store->root(), target);
    EXPECT_EQ(modeOf(target), 0700);
    // The link must survive as a link; replacing it with a real folder would cut the user off from
    // the target.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Library.store")).isFile());
    EXPECT_TRUE(store->storage().checkManagedRoot().hasValue());
}

TEST_F(Store, EachStepThatMayFailEndsTheOpeningWithItsError)
{
    struct Case {
        int step;
        // Runs inside the loop, after m_record has been replaced. Preparing a case while the table
        // is built would set its flags on a record that is then thrown away.
        std::function<AppStoreOptions()> setUp;
    };
    const QString file = path(QStringLiteral("plain-file"));
    // The table follows the step order. A root below a plain file fails at step 11, since no
    // folder can be made there, while a root that is the file itself gets as far as step 12.
    const Case cases[] = {
        {10,
         [&] {
             // The one case without a root, because the default data folder is not asked for when
             // a root is given.
             m_record->failDataFolder = true;
             return AppStoreOptions{};
         }},
        {11, [&] { return atRoot(file + QStringLiteral("/below")); }},
        {12, [&] { return atRoot(file); }},
        {13,
         [&] {
             // A folder under the library file's name keeps the store from opening a file there.
             EXPECT_TRUE(QDir().mkpath(path(QStringLiteral("r13/Library.store"))));
             return atRoot(path(QStringLiteral("r13")));
         }},
        {22,
         [&] {
             m_record->failDefinitions = true;
             return atRoot(path(QStringLiteral("r22")));
         }},
        {23,
         [&] {
             m_record->failController = true;
             return atRoot(path(QStringLiteral("r23")));
         }},
        {31,
         [&] {
             // Waits until step 31 is announced, when the library file has already been opened, so
             // the damage is met there and not at step 13. ReadWrite keeps the file's length and
             // overwrites its first 100 bytes. The QFile is closed on leaving the callback, which
             // flushes the bytes before the step goes on.
             m_record->onStep = [this](int step) {
                 if (step != 31)
                     return;
                 QFile store(path(QStringLiteral("r31/Library.store")));
                 ASSERT_TRUE(store.open(QIODevice::ReadWrite));
                 store.write(QByteArray(100, '\x5A'));
             };
             return atRoot(path(QStringLiteral("r31")));
         }},
        {32,
         [&] {
             m_record->failPendingRemovals = true;
             return atRoot(path(QStringLiteral("r32")));
         }},
    };
    {
        // The inner scope closes the file, leaving an empty plain file in place before the cases
        // use it as a root.
        QFile plain(file);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    for (const Case& c : cases) {
        // A new record keeps one case's failure flag from reaching the next. It also lacks the
        // folder assigned in SetUp, which is why the next line sets one again.
        m_record = std::make_shared<ServiceRecord>();
        m_record->dataFolder = path(QStringLiteral("share/LumavoceDesktop"));
        // The argument is evaluated before the body of open builds the services, so flags set by
        // the case are in place when the opening starts.
        auto store = open(c.setUp());
        ASSERT_FALSE(store.hasValue()) << c.step;
        EXPECT_EQ(store.error().step, c.step);
        EXPECT_EQ(m_record->lastStep(), c.step);
        // The library file's own problem names the file; every other cause reads the same.
        const QString storeFile = QFileInfo(path(QStringLiteral("r13"))).canonicalFilePath() + "/Library.store";
        // Until case 13 has run, r13 does not exist and its canonical path is empty. That does no
        // harm, as storeFile is used for step 13 alone.
        EXPECT_EQ(store.error().message(),
                  c.step == 13 ? QStringLiteral("Lumavoce could not open its library file \"") + storeFile
                          + QStringLiteral("\": something other than a file stands in its place. Your documents "
                                           "have not been deleted.")
                               : QStringLiteral("Lumavoce could not open local storage. Your documents have "
                                                "not been deleted. Free some space and try again."));
    }
    // The failed openings at steps 11 and 12 must not have replaced the plain file with a folder.
    EXPECT_TRUE(QFileInfo(file).isFile());
}

// A folder or file the user may not write names itself and the cause: freeing space, which the
// general text asks for, would not help.
TEST(StoreOpenError, AFolderOrFileThatMayNotBeWrittenIsNamedWithItsCause)
{
    const QString folder = QStringLiteral("/home/reader/.local/share/LumavoceDesktop");
    const QString file = folder + QStringLiteral("/Library.store");
    // A SafeFileError carries its own path, so the last field stays empty. The library file cases
    // below have no path in their ModelStoreError and supply it through that field.
    const auto folderFailure = [&](SafeFileError::Kind kind, int error) {
        return AppStoreOpenError{12, SafeFileError{kind, folder, error}, {}};
    };
    const QString general = QStringLiteral(
        "Lumavoce could not open local storage. Your documents have not been deleted. Free some space and try again.");
    const auto refused = [](const QString& place, const QString& cause) {
        return QStringLiteral("Lumavoce cannot write to \"") + place + QStringLiteral("\": ") + cause
            + QStringLiteral(". Make it writable for your user account and try again. Your documents have not been "
                             "deleted.");
    };
    struct Case {
        const char* name;
        AppStoreOpenError error;
        QString message;
    };
    // The kind alone does not pick the text: EROFS and ENOSPC both arrive as ioFailure, yet the
    // first names the folder and the second gets the general text. EACCES and EPERM share one
    // cause. For the library file, a read-only database names the file, while storageFull reads as
    // general.
    const Case cases[] = {
        {"permission", folderFailure(SafeFileError::Kind::accessDenied, EACCES), refused(folder, "permission denied")},
        {"not the owner", folderFailure(SafeFileError::Kind::accessDenied, EPERM),
         refused(folder, "permission denied")},
        {"read-only file system", folderFailure(SafeFileError::Kind::ioFailure, EROFS),
         refused(folder, "the file system it lies on is read-only")},
        {"read-only library file",
         AppStoreOpenError{13,
                           ModelStoreError{ModelStoreError::Kind::databaseFailure,
                                           QStringLiteral("attempt to write a readonly database")},
                           file},
         refused(file, "permission denied")},
        {"no space", folderFailure(SafeFileError::Kind::ioFailure, ENOSPC), general},
        {"full library file", AppStoreOpenError{13, ModelStoreError{ModelStoreError::Kind::storageFull, {}}, file},
         general},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error.message(), c.message) << c.name;
}

TEST_F(Store, TheRecoveryLeavesItsOutcomeInTheMessage)
{
    struct Case {
        // Holds either the number of files recovered or an error. The counts 0, 1 and 3 cover no
        // message, the singular and the plural.
        Result<qint64, StoreServiceError> recovered;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {qint64(0), std::nullopt},
        {qint64(1),
         QStringLiteral("Lumavoce secured one file left by an interrupted import. Re-import the original "
                        "file to add it to your library.")},
        {qint64(3),
         QStringLiteral("Lumavoce secured 3 files left by interrupted imports. Re-import the original files "
                        "to add them to your library.")},
        {fail(StoreServiceError{QStringLiteral("move")}),
         QStringLiteral("Lumavoce found an interrupted import but could not move every app-owned file into protected "
                        "recovery storage. Your library files were not deleted.")},
    };
    int number = 0;
    for (const Case& c : cases) {
        m_record->recovered = c.recovered;
        // Even the failed recovery must yield an open store, with the failure told in its message.
        // The increment gives each case a root of its own, so the number printed below counts from
        // 1.
        const auto store = openOrFail(atRoot(path(QStringLiteral("recovery%1").arg(number++))));
        ASSERT_TRUE(store);
        EXPECT_EQ(store->message(), c.message) << number;
    }
}

TEST_F(Store, DocumentsAreNewestOpenedFirstAndEqualTimesKeepTheFetchOrder)
{
    const QString root = path(QStringLiteral("ordered"));
    ASSERT_TRUE(QDir().mkpath(root));
    const QDateTime noon = QDateTime::fromMSecsSinceEpoch(1750000000000, Qt::UTC);
    QList<QUuid> ids;
    {
        // The scope ends this context before the store opens the same root, so the store starts
        // from what was saved.
        auto context = ModelContext::open(root);
        ASSERT_TRUE(context.hasValue());
        for (int number = 0; number < 3; ++number) {
            auto record = std::make_unique<DocumentRecord>(QUuid::createUuid(), QStringLiteral("Book %1").arg(number),
                                                           QStringLiteral("b.pdf"), noon.addDays(-9), 10);
            // Book 0 was opened a minute before noon, and books 1 and 2 tie at noon. Newest first
            // with ties in fetch order gives 1, 2, 0.
            record->setLastOpened(number == 0 ? noon.addSecs(-60) : noon);
            ids.append(record->id());
            // The insert takes the record over, which is why its id is noted on the line before.
            ASSERT_TRUE((*context)->insert(std::move(record)).hasValue());
        }
        ASSERT_TRUE((*context)->save().hasValue());
    }
    const auto store = openOrFail(atRoot(root));
    ASSERT_TRUE(store);
    auto order = [&] {
        QList<QUuid> listed;
        for (const DocumentRecord* record : store->documents())
            listed.append(record->id());
        return listed;
    };
    EXPECT_EQ(order(), (QList<QUuid>{ids[1], ids[2], ids[0]}));

    QSignalSpy changes(store.get(), &AppStore::documentsChanged);
    ASSERT_TRUE(store->reloadDocuments().hasValue());
    // A reload that finds the same order must stay silent.
    EXPECT_EQ(changes.count(), 0);

    // Index 2 is book 0 at this point. One second past noon makes it the newest, so the order
    // becomes 0, 1, 2 and a single signal follows.
    store->documents().at(2)->setLastOpened(noon.addSecs(1));
    ASSERT_TRUE(store->reloadDocuments().hasValue());
    EXPECT_EQ(order(), (QList<QUuid>{ids[0], ids[1], ids[2]}));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(Store, ObservablePropertiesNotifyOnlyOnARealChange)
{
    const auto store = openOrFail(atRoot(path(QStringLiteral("observed"))));
    ASSERT_TRUE(store);

    QSignalSpy importing(store.get(), &AppStore::isImportingChanged);
    store->setIsImporting(false);
    EXPECT_EQ(importing.count(), 0);
    store->setIsImporting(true);
    store->setIsImporting(true);
    EXPECT_EQ(importing.count(), 1);

    QSignalSpy progress(store.get(), &AppStore::importProgressChanged);
    const DocumentImportProgress half{1, 2, QStringLiteral("a.pdf")};
    store->imports().setProgress(half);
    // A separate object with equal fields counts as no change, so the comparison is by value. The
    // two signals come from setting half and from clearing it.
    store->imports().setProgress(DocumentImportProgress{1, 2, QStringLiteral("a.pdf")});
    store->imports().setProgress(std::nullopt);
    EXPECT_EQ(progress.count(), 2);

    QSignalSpy rate(store.get(), &AppStore::preferredPlaybackRateChanged);
    store->reading().setPreferredPlaybackRateValue(std::nullopt);
    store->reading().setPreferredPlaybackRateValue(1.25f);
    store->reading().setPreferredPlaybackRateValue(1.25f);
    EXPECT_EQ(rate.count(), 1);

    QSignalSpy revision(store.get(), &AppStore::optionalPackRevisionChanged);
    store->languagePacks().setRevision(0);
    EXPECT_EQ(revision.count(), 0);
    // Each pack controller left its callback in the record. Calling the second raises the revision
    // to 1, and the direct call raises it to 2, with one signal each.
    ASSERT_EQ(m_record->installationChanged.size(), 2u);
    m_record->installationChanged[1]();
    store->languagePacks().raiseRevision();
    EXPECT_EQ(store->optionalPackRevision(), 2);
    EXPECT_EQ(revision.count(), 2);
}

TEST_F(Store, TheManagedCopyOfARecordIsFoundByItsKindAndLowerCaseIdentifier)
{
    const auto store = openOrFail(atRoot(path(QStringLiteral("managed"))));
    ASSERT_TRUE(store);
    const QUuid id = QUuid::fromString(QStringLiteral("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D"));
    struct Case {
        const char* filePath;
        const char* extension;
    };
    // An epub extension in either case gives epub; another extension or none gives pdf. The name
    // ".epub" counts as having no extension, since its one dot leads the name.
    for (const Case& c : {Case{"book.EPUB", "epub"}, Case{"book.epub", "epub"}, Case{"book.txt", "pdf"},
                          Case{"book", "pdf"}, Case{".epub", "pdf"}}) {
        // The record is not inserted into the store, so the path must follow from the record and
        // the root alone, with no file behind it.
        const DocumentRecord record(id, QStringLiteral("Title"), QString::fromLatin1(c.filePath),
                                    QDateTime::fromMSecsSinceEpoch(5, Qt::UTC), 77);
        const ManagedDocument document = store->managedFileURL(record);
        EXPECT_EQ(document.localURL.toLocalFile(),
                  store->root() + QStringLiteral("/Documents/a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d.")
                      + QLatin1String(c.extension))
            << c.filePath;
        EXPECT_EQ(document.id, id);
        EXPECT_EQ(document.displayName, QStringLiteral("Title"));
        EXPECT_EQ(document.importedAt, record.importedAt());
        EXPECT_EQ(document.fileSizeBytes, 77);
    }
}

TEST(ListeningAdvertising, ANewHolderAnswersFalseToEverything)
{
    const ListeningAdvertising advertising;
    EXPECT_FALSE(advertising.mayRequest());
    EXPECT_FALSE(advertising.mayPresent());
    EXPECT_FALSE(advertising.mayPresentCompletion(QUuid::createUuid()));
    // The null id is tried too, as it could match an unset id inside a new holder.
    EXPECT_FALSE(advertising.mayPresentCompletion(QUuid()));
}

} // namespace
} // namespace lumavoce
