/*
 * Exercises how a library listing is sorted, searched and rearranged by hand, and how playback
 * seconds become text. Tests fill a Shelf with records, pass raw pointers to them into
 * filteredSortedLibrary, and reduce the answer to small integers with numbers(), so a listing
 * reads as a plain list such as 2, 1, 3, 4. The helper ids() goes the other way for functions that
 * take identifiers. That shorthand holds because uuid() puts the integer into the first field of
 * the identifier, which numbers() reads back.
 */
#include "library/model/document_record.h"
#include "library/order/library_order.h"
#include "library/order/library_search.h"
#include "library/order/playback_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace lumavoce {
namespace {

// A fixed UTC instant keeps the day offsets in Shelf::add independent of the clock and of daylight
// saving changes.
const QDateTime base = QDateTime::fromMSecsSinceEpoch(1750000000000, Qt::UTC);

// Writes the number as eight zero-padded hex digits in the first group, so uuid(0xA) is
// 0000000a-0000-4000-8000-000000000000 and its data1 is 10 again. Sorting by identifier therefore
// sorts by number.
QUuid uuid(int number)
{
    return QUuid::fromString(QStringLiteral("%1-0000-4000-8000-000000000000").arg(number, 8, 16, QLatin1Char('0')));
}

// Owns the records. Each sits behind a unique_ptr, so the pointers given out stay valid while the
// vector grows, but the Shelf must outlive every list taken from all().
class Shelf {
public:
    DocumentRecord* add(int number, const QString& title, int importedDay = 0, int openedDay = 0,
                        std::optional<QString> author = std::nullopt)
    {
        auto record = std::make_unique<DocumentRecord>(uuid(number), title, QStringLiteral("x.pdf"),
                                                       base.addDays(importedDay), 1);
        record->setLastOpened(base.addDays(openedDay));
        record->setAuthor(author);
        m_records.push_back(std::move(record));
        return m_records.back().get();
    }

    QList<DocumentRecord*> all() const
    {
        QList<DocumentRecord*> records;
        for (const auto& record : m_records)
            records.append(record.get());
        return records;
    }

private:
    std::vector<std::unique_ptr<DocumentRecord>> m_records;
};

QList<int> numbers(const QList<DocumentRecord*>& records)
{
    QList<int> result;
    for (const DocumentRecord* record : records)
        result.append(record->id().data1);
    return result;
}

QList<QUuid> ids(std::initializer_list<int> list)
{
    QList<QUuid> result;
    for (int number : list)
        result.append(uuid(number));
    return result;
}

// By title, "X 2" comes before "x 10": case is ignored and digits compare as numbers. The two "x
// 10" books tie, so identifier 3 goes before 4. By recent, opening days 7, 5, 5, 1 give 2, then 1
// and 3 by identifier, then 4; by added, the later import days also come first.
TEST(LibraryOrder, EachOrderSortsByItsKeyThenByIdentifier)
{
    Shelf shelf;
    shelf.add(3, QStringLiteral("x 10"), 1, 5);
    shelf.add(1, QStringLiteral("X 2"), 2, 5);
    shelf.add(2, QStringLiteral("apple"), 2, 7);
    shelf.add(4, QStringLiteral("x 10"), 0, 1);
    const QList<DocumentRecord*> records = shelf.all();
    const QList<QUuid> none;
    EXPECT_EQ(numbers(filteredSortedLibrary(records, LibrarySortOrder::title, {}, none)), (QList<int>{2, 1, 3, 4}));
    EXPECT_EQ(numbers(filteredSortedLibrary(records, LibrarySortOrder::recent, {}, none)), (QList<int>{2, 1, 3, 4}));
    EXPECT_EQ(numbers(filteredSortedLibrary(records, LibrarySortOrder::added, {}, none)), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(numbers(filteredSortedLibrary(records, LibrarySortOrder::manual, {}, none)), (QList<int>{1, 2, 3, 4}));
    // The manual list 4, 9, 3, 4 names an absent book and repeats one: 9 is skipped, the second 4
    // has no effect, and the unlisted 1 and 2 follow at the end.
    EXPECT_EQ(numbers(filteredSortedLibrary(records, LibrarySortOrder::manual, {}, ids({4, 9, 3, 4}))),
              (QList<int>{4, 3, 1, 2}));

    // The comparison alone: strict, and the same as the listing.
    const QSet<QUuid> saved;
    const QHash<QUuid, qint64> positions;
    // A record must not precede itself in any order, since std::sort has undefined behaviour with
    // a comparison that is not strict.
    for (LibrarySortOrder order : allLibrarySortOrders())
        for (const DocumentRecord* record : records)
            EXPECT_FALSE(libraryOrderPrecedes(*record, *record, order, saved, positions));
    EXPECT_TRUE(libraryOrderPrecedes(*records[1], *records[0], LibrarySortOrder::title, saved, positions));
    EXPECT_TRUE(libraryOrderPrecedes(*records[0], *records[3], LibrarySortOrder::title, saved, positions));
}

// Four titles differ at most in case and share their dates, so a comparison that left ties open
// would let the input order show through in the result.
TEST(LibraryOrder, EveryPermutationOfTheInputListsTheSame)
{
    Shelf shelf;
    shelf.add(6, QStringLiteral("Same"), 1, 1);
    shelf.add(2, QStringLiteral("Same"), 1, 1);
    shelf.add(5, QStringLiteral("same"), 1, 1);
    shelf.add(1, QStringLiteral("Other 2"), 2, 0);
    shelf.add(4, QStringLiteral("Other 10"), 0, 2);
    shelf.add(3, QStringLiteral("Same"), 1, 1);
    const QList<QUuid> manual = ids({5, 1});
    for (LibrarySortOrder order : allLibrarySortOrders()) {
        QList<DocumentRecord*> records = shelf.all();
        // next_permutation returns false once it has passed the last arrangement, so starting from
        // ascending pointers makes the loop visit all 6! = 720 input orders.
        std::sort(records.begin(), records.end());
        const QList<int> expected = numbers(filteredSortedLibrary(records, order, {}, manual));
        do {
            ASSERT_EQ(numbers(filteredSortedLibrary(records, order, {}, manual)), expected)
                << rawValue(order).toStdString();
        } while (std::next_permutation(records.begin(), records.end()));
    }
}

TEST(LibraryOrder, TheManualOrderIsFilteredToThePresentBooks)
{
    // The stored order gives 3 and 1, dropping the unknown 9 and the second 3; book 2 is present
    // but not stored, so it is appended.
    EXPECT_EQ(filterIDsPreservingOrder(ids({3, 9, 1, 3}), ids({1, 2, 3})), ids({3, 1, 2}));
    EXPECT_EQ(filterIDsPreservingOrder({}, ids({2, 1})), ids({2, 1}));
    EXPECT_EQ(filterIDsPreservingOrder(ids({1}), {}), QList<QUuid>());
}

// The visible books trade places among the slots they already hold, and hidden ones stay where
// they are. Moving A onto E turns the visible A, C, E into C, E, A; put back into slots 0, 2 and 4
// around B and D, that reads C, B, E, D, A. When either book is not visible, or the moved one is
// missing from the full order, the order comes back unchanged.
TEST(LibraryOrder, ReorderingMovesAmongTheVisibleBooksOnly)
{
    const QList<QUuid> full = ids({0xA, 0xB, 0xC, 0xD, 0xE});
    const QList<QUuid> visible = ids({0xA, 0xC, 0xE});
    struct Case {
        const char* name;
        int moved;
        int target;
        QList<QUuid> visible;
        QList<QUuid> expected;
    };
    const Case cases[] = {
        {"towards the end", 0xA, 0xE, visible, ids({0xC, 0xB, 0xE, 0xD, 0xA})},
        {"towards the start", 0xE, 0xA, visible, ids({0xE, 0xB, 0xA, 0xD, 0xC})},
        {"onto itself", 0xC, 0xC, visible, full},
        {"moved not visible", 0xB, 0xE, visible, full},
        {"target not visible", 0xA, 0xD, visible, full},
        {"not in the order", 0xF, 0xA, ids({0xA, 0xF}), full},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reorderedDocumentIDs(uuid(c.moved), uuid(c.target), c.visible, full), c.expected) << c.name;
}

// Book 4 has a tab in its title and is not found by "Jane Doe", while the same tab in the author
// of book 2 is cleaned to a space and matches. Authors 5, 6 and 7 are refused for length, a
// control character and a zero-width character, yet those books can still be found by title.
TEST(LibrarySearch, TitlesMatchAsWrittenAndAuthorsOnceCleaned)
{
    Shelf shelf;
    shelf.add(1, QStringLiteral("Café Stories"));
    shelf.add(2, QStringLiteral("Untitled"), 0, 0, QStringLiteral("Jane\tDoe"));
    shelf.add(3, QStringLiteral("Untitled"), 0, 0, QStringLiteral("Jane   Doe"));
    shelf.add(4, QStringLiteral("Jane\tDoe"));
    // Eight characters plus 2041 make 2049, one more than the 2048 that cleanedAuthorText still
    // accepts at the end of this test.
    shelf.add(5, QStringLiteral("Long"), 0, 0, QStringLiteral("Jane Doe") + QString(2041, u'x'));
    shelf.add(6, QStringLiteral("Bell"), 0, 0, QStringLiteral("Jane Doe\u0007"));
    shelf.add(7, QStringLiteral("Joiner"), 0, 0, QStringLiteral("Jane Doe\u200B"));
    shelf.add(8, QStringLiteral("CAFÉ NOIR"));
    shelf.add(9, QStringLiteral("Plain"), 0, 0, QStringLiteral("Jane Doe"));
    ASSERT_EQ(shelf.all()[4]->author()->size(), 2049);
    const QList<DocumentRecord*> records = shelf.all();

    // Sorts what was found by number, so the expectations below speak of which books match and not
    // of their title order.
    auto search = [&](const QString& query) {
        QList<int> found = numbers(filteredSortedLibrary(records, LibrarySortOrder::title, query, {}));
        std::sort(found.begin(), found.end());
        return found;
    };
    // A query of white space alone filters nothing out.
    EXPECT_EQ(search(QStringLiteral(" \n \t ")).size(), records.size());
    EXPECT_EQ(search(QStringLiteral("Jane Doe")), (QList<int>{2, 3, 9}));
    EXPECT_EQ(search(QStringLiteral("  Jane Doe\n")), (QList<int>{2, 3, 9}));
    // The query is trimmed at its ends but its inner spaces stay, so two spaces miss even book 3,
    // whose author was cleaned down to one.
    EXPECT_EQ(search(QStringLiteral("Jane  Doe")), QList<int>());
    EXPECT_EQ(search(QStringLiteral("cafe")), (QList<int>{1, 8}));
    EXPECT_EQ(search(QStringLiteral("long")), (QList<int>{5}));
    EXPECT_EQ(search(QStringLiteral("bell")), (QList<int>{6}));
    EXPECT_EQ(search(QStringLiteral("untitled")), (QList<int>{2, 3}));

    EXPECT_EQ(cleanedAuthorText(QStringLiteral(" Jane \n Doe ")), QStringLiteral("Jane Doe"));
    EXPECT_EQ(cleanedAuthorText(QStringLiteral("Jane\u200BDoe")), std::nullopt);
    EXPECT_EQ(cleanedAuthorText(QString(2048, u'a')), QString(2048, u'a'));
}

TEST(PlaybackTime, MinutesBelowAnHourHoursFromThereOn)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {-5, "0:00"},        {infinity, "0:00"},
        {-infinity, "0:00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {0.99, "0:00"},      {75, "1:15"},
        {3599.9, "59:59"},   {3600, "1:00:00"},
        {3725.9, "1:02:05"}, {1e30, "2500000000000000:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formattedPlaybackTime(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

} // namespace
} // namespace lumavoce
