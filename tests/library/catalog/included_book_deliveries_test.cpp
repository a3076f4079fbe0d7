/*
 * Checks which bundled books count as undelivered for a preference store and how recording a
 * delivery changes that. Each test that needs a store builds its own in memory, so no state passes
 * between tests; the three constant books are shared and never change. A query may itself write:
 * it leaves the list it worked from in the store, while a null store is accepted and remembers
 * nothing.
 */
#include "library/catalog/included_book_deliveries.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

namespace Catalog = IncludedBookCatalog;

IncludedBook bookWithID(const char* id)
{
    IncludedBook book;
    book.id = QUuid(QString::fromLatin1(id));
    return book;
}

const IncludedBook first = bookWithID("2DBA0E27-869C-4918-9045-2A70D0CB2501"); // a first-generation id
const IncludedBook second = bookWithID("A1B2C3D4-0000-4000-8000-00000000000A");
const IncludedBook third = bookWithID("0F0E0D0C-0000-4000-8000-00000000000B");
// Built from the three constants above, so it must stay below them: objects at namespace scope in
// one file are initialised in order of definition.
const QList<IncludedBook> books{first, second, third};

QList<QUuid> ids(const QList<IncludedBook>& list)
{
    QList<QUuid> result;
    for (const IncludedBook& book : list)
        result.append(book.id);
    return result;
}

TEST(IncludedBookDeliveries, WithoutPreferencesEveryBookIsUndeliveredAndNothingIsStored)
{
    EXPECT_EQ(ids(Catalog::undeliveredBooks(nullptr, books)), ids(books));
    // With no store this must do nothing lasting: the next query still returns the second book.
    Catalog::recordDelivered(second.id, nullptr);
    EXPECT_EQ(ids(Catalog::undeliveredBooks(nullptr, books)), ids(books));

    // Present but empty preferences: every book, and the (empty) list is written.
    InMemoryPreferenceStore preferences;
    EXPECT_EQ(ids(Catalog::undeliveredBooks(&preferences, books)), ids(books));
    EXPECT_EQ(preferences.stringList(Catalog::deliveredIDsKey), QStringList());
}

TEST(IncludedBookDeliveries, FirstGenerationFlagAddsExactlyTheTwoLegacyIdentifiersSorted)
{
    InMemoryPreferenceStore preferences;
    preferences.setValue(Catalog::legacyInstalledKey, true);

    // Only the first book carries one of the two identifiers; the other is stored although it
    // matches no book here.
    EXPECT_EQ(ids(Catalog::undeliveredBooks(&preferences, books)), (QList<QUuid>{second.id, third.id}));
    EXPECT_EQ(preferences.stringList(Catalog::deliveredIDsKey),
              (QStringList{"2DBA0E27-869C-4918-9045-2A70D0CB2501", "70B92227-9609-4124-B32C-9BE5F7ABC502"}));
}

TEST(IncludedBookDeliveries, StoredIdentifiersMatchOnlyInUpperCase)
{
    InMemoryPreferenceStore preferences;
    preferences.setValue(Catalog::deliveredIDsKey,
                         QStringList{second.id.toString(QUuid::WithoutBraces).toLower(), QStringLiteral("junk")});
    EXPECT_EQ(ids(Catalog::undeliveredBooks(&preferences, books)), ids(books));

    // A value of another type reads as an empty list and is overwritten.
    preferences.setValue(Catalog::deliveredIDsKey, 7);
    EXPECT_EQ(ids(Catalog::undeliveredBooks(&preferences, books)), ids(books));
    EXPECT_EQ(preferences.stringList(Catalog::deliveredIDsKey), QStringList());
}

TEST(IncludedBookDeliveries, RecordingTwiceStoresOnceInSortedOrder)
{
    InMemoryPreferenceStore preferences;
    // The larger identifier goes in first and again last, so neither insertion order nor a
    // duplicate could pass the check below.
    Catalog::recordDelivered(second.id, &preferences);
    Catalog::recordDelivered(third.id, &preferences);
    Catalog::recordDelivered(second.id, &preferences);

    EXPECT_EQ(preferences.stringList(Catalog::deliveredIDsKey),
              (QStringList{"0F0E0D0C-0000-4000-8000-00000000000B", "A1B2C3D4-0000-4000-8000-00000000000A"}));
    EXPECT_EQ(ids(Catalog::undeliveredBooks(&preferences, books)), QList<QUuid>{first.id});
}

} // namespace
} // namespace lumavoce
