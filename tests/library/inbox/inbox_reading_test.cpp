/*
 * Checks the read side of the inbox: how a filename is cleaned, how a listing is ordered and when
 * it fails, and how staging leftovers are measured. Apart from the filename table, the tests work
 * on real folders. They place entries or raw files below the fixture's root, call the inbox
 * function, and compare the result with the entries that placeEntry returned. The damage table
 * rebuilds the root for each case, so its cases don't depend on each other.
 */
#include "inbox_fixture.h"

#include "library/inbox/inbox_reading.h"

namespace lumavoce {
namespace {

using testing::InboxFixture;

TEST(InboxFilename, KeepsTheLastComponentCleanedAndIsStable)
{
    // With " tail" added, the 180th character is the space. The cut at 180 leaves that space last,
    // and it has to go too, so 179 letters remain before the extension.
    const QString base179(179, QLatin1Char('b'));
    // One trailing extension is dropped in any letter case and the wanted one is appended, so
    // "Report.pdf.pdf" comes out unchanged. "  spaced  .pdf " doesn't end in ".pdf" because of its
    // last space, so it is trimmed and gains a second extension. The limit of 180 counts what a
    // reader sees as one character: 181 pairs of "e" and a combining accent are cut to 180 whole
    // pairs, which is 360 UTF-16 units.
    const struct {
        QString name;
        QString extension;
        QString expected;
    } cases[] = {
        {"Book.PDF", "pdf", "Book.pdf"},
        {"C:\\Users\\x\\Notes.epub", "epub", "Notes.epub"},
        {".pdf", "pdf", "Document.pdf"},
        {"Report.pdf.pdf", "pdf", "Report.pdf.pdf"},
        {"a/b//", "pdf", "b.pdf"},
        {"///", "epub", "Document.epub"},
        {QString::fromUtf8("Re\u200Bpo\x07rt\n.pdf"), "pdf", "Report.pdf"},
        {"  spaced  .pdf ", "pdf", "spaced  .pdf.pdf"},
        {base179 + QStringLiteral(" tail"), "pdf", base179 + QStringLiteral(".pdf")},
        {QString(200, QChar(0x00E9)), "epub", QString(180, QChar(0x00E9)) + QStringLiteral(".epub")},
        {QStringLiteral("e\u0301").repeated(181), "pdf", QStringLiteral("e\u0301").repeated(180) + ".pdf"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name.toStdString());
        const QString once = inbox::sanitizedFilename(each.name, each.extension);
        EXPECT_EQ(once, each.expected);
        // Cleaning a clean name must change nothing. An entry stored under an uncleaned name does
        // not read, as the "unsanitised name" case below shows.
        EXPECT_EQ(inbox::sanitizedFilename(once, each.extension), once);
    }
}

// The damage callbacks reach root, placeEntry and source through a reference to this type, so
// those members have to stay public.
class InboxListing : public InboxFixture { };

TEST_F(InboxListing, EntriesComeOldestFirstThenByIdentifierText)
{
    // The identifier ending in 3 sorts before A and B as text but has the later time, 20, so it
    // must come last. A and B share time 10 and are told apart by their text alone. The entries
    // are placed in the reverse of the expected order.
    const QUuid later = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000003"));
    const QUuid b = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000B"));
    const QUuid a = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000A"));
    const auto third = placeEntry(later, 20);
    const auto second = placeEntry(b, 10);
    const auto first = placeEntry(a, 10);
    // A staging folder and the lock file belong to the inbox, so they neither fail the listing nor
    // appear in it.
    ASSERT_TRUE(QDir(root).mkdir(inbox::stagingFolderName(QUuid::createUuid())));
    QFile(root + QStringLiteral("/.lock")).open(QIODevice::WriteOnly);
    auto listed = inbox::list(root);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, (QList<inbox::Entry>{first, second, third}));
}

TEST_F(InboxListing, ACancelledFolderReadsWithTheCancellationMessageUnlessOneIsStored)
{
    // The two entries differ in whether an error is stored: the first has none and gets the
    // cancellation message on reading, the second keeps its own.
    const auto plain = placeEntry(QUuid::createUuid(), 1, 64, std::nullopt, true);
    const auto stored = placeEntry(QUuid::createUuid(), 2, 64, QStringLiteral("Extraction failed"), true);
    auto listed = inbox::list(root);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2);
    EXPECT_EQ(listed->at(0).lastError, inbox::cancellationMessage);
    EXPECT_EQ(listed->at(1).lastError, QStringLiteral("Extraction failed"));
    EXPECT_EQ(listed->at(1), stored);
    (void)plain;
}

// Anything the inbox did not write in its root fails the listing: a damaged inbox is not guessed
// at. An entry that does not read is left out alone: the entries beside it still import.
TEST_F(InboxListing, ForeignItemsFailTheListingAndUnreadableEntriesAreLeftOut)
{
    // No error: the listing holds the healthy entry alone.
    using Expected = std::optional<InboxError>;
    const Expected unreadable;
    // The path starts with "ImportInbox/" because source, unlike root, takes it from the folder
    // above the inbox.
    const auto description = [](InboxListing&, const QUuid& id) {
        return QStringLiteral("ImportInbox/") + inbox::entryName(id) + QStringLiteral("/entry.json");
    };
    const struct {
        const char* what;
        std::function<void(InboxListing&)> damage;
        Expected expected;
    } cases[] = {
        {"hidden file", [](InboxListing& t) { t.source(QStringLiteral("ImportInbox/.DS_Store"), "x"); },
         InboxError::corrupt},
        {"lower-case folder",
         [](InboxListing& t) { QDir(t.root).mkdir(QUuid::createUuid().toString(QUuid::WithoutBraces)); },
         InboxError::corrupt},
        {"202 items",
         [](InboxListing& t) {
             // The healthy entry is already there, so the root holds 203 items. All of them have
             // names the inbox itself uses, so the number alone causes the failure.
             for (int i = 0; i < 202; ++i)
                 QDir(t.root).mkdir(inbox::stagingFolderName(QUuid::createUuid()));
         },
         InboxError::full},
        {"both folder names",
         [](InboxListing& t) {
             // One identifier under both the normal and the cancelled name is ambiguous, so the
             // entry is left out altogether.
             const auto entry = t.placeEntry(QUuid::createUuid(), 1);
             QDir(t.root).mkdir(inbox::cancelledEntryName(entry.id));
         },
         unreadable},
        {"8193-byte description",
         [](InboxListing& t) {
             const auto entry = t.placeEntry(QUuid::createUuid(), 1);
             QFile file(t.root + u'/' + inbox::entryName(entry.id) + QStringLiteral("/entry.json"));
             file.open(QIODevice::Append);
             // JSON allows trailing spaces, so the padded description still parses and only its
             // size is at fault. A 300-byte file, for example, gets 7893 spaces to reach 8193.
             file.write(QByteArray(8193 - file.size(), ' '));
         },
         unreadable},
        {"empty description",
         [](InboxListing& t) {
             const auto entry = t.placeEntry(QUuid::createUuid(), 1);
             QFile(t.root + u'/' + inbox::entryName(entry.id) + QStringLiteral("/entry.json")).resize(0);
         },
         unreadable},
        {"not JSON", [&](InboxListing& t) { t.source(description(t, t.placeEntry(QUuid::createUuid(), 1).id), "{"); },
         unreadable},
        {"unsanitised name",
         [&](InboxListing& t) {
             // The rest of the entry stays valid, so the filename is the only reason it can't be
             // read.
             auto entry = t.placeEntry(QUuid::createUuid(), 1);
             entry.filename = QStringLiteral("a/b.pdf");
             t.source(description(t, entry.id), encodeJson(entry));
         },
         unreadable},
        // A removal stopped between the description and the folder.
        {"empty entry folder", [](InboxListing& t) { QDir(t.root).mkdir(inbox::entryName(QUuid::createUuid())); },
         unreadable},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        QDir(root).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root));
        // Placed before the damage, so each case shows whether a good entry survives beside a bad
        // one.
        const auto healthy = placeEntry(QUuid::createUuid(), 5);
        each.damage(*this);
        auto listed = inbox::list(root);
        if (!each.expected) {
            ASSERT_TRUE(listed);
            EXPECT_EQ(*listed, QList<inbox::Entry>{healthy});
            continue;
        }
        ASSERT_FALSE(listed);
        EXPECT_EQ(inboxErrorOf(listed.error()), *each.expected);
    }
}

TEST_F(InboxListing, LeftoversAreSummedAndMayHoldOnlyTheInboxFiles)
{
    const QString name = inbox::stagingFolderName(QUuid::createUuid());
    ASSERT_TRUE(QDir(root).mkdir(name));
    source(QStringLiteral("ImportInbox/") + name + QStringLiteral("/document.epub"), "PK\x03\x04..");
    source(QStringLiteral("ImportInbox/") + name + QStringLiteral("/entry.json"), "{}");
    auto leftovers = inbox::stagingLeftovers(root);
    ASSERT_TRUE(leftovers);
    // The size is the sum over both files: 6 bytes of document and 2 of description make 8.
    EXPECT_EQ(*leftovers, (QList<inbox::StagingLeftover>{{root + u'/' + name, 8}}));

    // An unexpected file fails the whole call; it is not just left out of the sum.
    source(QStringLiteral("ImportInbox/") + name + QStringLiteral("/notes.txt"), "x");
    EXPECT_EQ(inboxErrorOf(inbox::stagingLeftovers(root).error()), InboxError::corrupt);
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral(".abc.staging")));
    EXPECT_EQ(inboxErrorOf(inbox::stagingLeftovers(root).error()), InboxError::corrupt);
}

} // namespace
} // namespace lumavoce
