/*
 * Tests searching a book's text through an index built from its presentation. The helpers make a
 * presentation out of plain strings, build the index and run a query, so that each test can
 * compare match offsets in the joined text. Those offsets count UTF-16 units across the whole
 * book, not within a block, and passages tie them back to a block, a page and a chapter. The last
 * test runs the same queries through the cache, whose answers have to equal those of a freshly
 * built index.
 */
#include "reader/reader_test_plans.h"
#include "reader/search/reader_book_search.h"

#include <gtest/gtest.h>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

// One block per text, block i owning segment i.
ReaderPresentation presentationOf(const QStringList& texts, const QList<ReaderChapter>& chapters = {})
{
    ReaderPresentation presentation;
    presentation.documentID = testDocumentID;
    for (qsizetype index = 0; index < texts.size(); ++index) {
        ReaderBlock block;
        block.id = QStringLiteral("b%1").arg(index);
        // Pages go up in tens so that a page index can't be mistaken for a block's position: block
        // 2 lies on page 20.
        block.pageIndex = index * 10;
        block.text = texts[index];
        block.startSegmentIndex = index;
        block.endSegmentIndex = index;
        presentation.blocks.append(block);
    }
    presentation.chapters = chapters;
    return presentation;
}

ReaderBookSearchIndex indexOf(const ReaderPresentation& presentation)
{
    auto built = ReaderBookSearchIndex::build(presentation);
    EXPECT_TRUE(built);
    return *built;
}

// Reduces results to the offsets of their matches in the index text, in the order the search
// returned them.
QList<qint64> locations(const ReaderBookSearchResults& results)
{
    QList<qint64> found;
    for (const ReaderBookSearchMatch& match : results.matches)
        found.append(match.location);
    return found;
}

// Searches in en_US. A failed search is recorded as a test failure and replaced by empty results,
// so the caller's own checks still run.
ReaderBookSearchResults find(const ReaderBookSearchIndex& index, const QString& query, qint64 limit = 200)
{
    auto results = index.search(query, QStringLiteral("en_US"), limit);
    EXPECT_TRUE(results);
    return results ? *results : ReaderBookSearchResults{};
}

} // namespace

TEST(ReaderBookSearch, IndexJoinsNonEmptyBlocks)
{
    // The blank block adds neither a passage nor a second separator. "Alpha" takes 0 to 4, one
    // joining space sits at 5, and the last block starts at 6. Its line break counts as a single
    // space, which gives it length 10.
    const ReaderBookSearchIndex index = indexOf(presentationOf({"Alpha", "   ", "Beta\nGamma"}));
    EXPECT_EQ(index.text(), QStringLiteral("Alpha Beta Gamma"));
    ASSERT_EQ(index.passages().size(), 2);
    EXPECT_EQ(index.passages()[0].range, (TextRange{0, 5}));
    EXPECT_EQ(index.passages()[1].range, (TextRange{6, 10}));
    EXPECT_EQ(index.passages()[1].blockID, QStringLiteral("b2"));
    // The second passage comes from the third block, so its ID and page have to be that block's
    // own and not follow the passage's position.
    EXPECT_EQ(index.passages()[1].pageIndex, 20);

    const ReaderBookSearchIndex blank = indexOf(presentationOf({"", " \n "}));
    EXPECT_TRUE(blank.text().isEmpty());
    EXPECT_TRUE(blank.passages().isEmpty());
    EXPECT_EQ(find(blank, "a"), ReaderBookSearchResults{});

    // A plan-only presentation may have no blocks at all, or no chapters.
    EXPECT_TRUE(indexOf(ReaderPresentation{}).text().isEmpty());
}

TEST(ReaderBookSearch, FoldedMatching)
{
    const ReaderBookSearchIndex index = indexOf(
        presentationOf({"A caf\u00e9 here", "cafe\u0301 there", "CAFE now", "\uff21bc full width", "one two", "aaaa"}));
    struct Case {
        QString query;
        QList<qint64> locations;
    };
    // Expected offsets are looked up in the index's own text, so they stay right when a block
    // above is edited.
    const QString& text = index.text();
    // Accents, case and character width are folded on both sides, and a run of white space in the
    // query equals one space. Matches don't overlap: "aa" is found in "aaaa" at its first and
    // third letters, not at the second.
    const Case cases[] = {
        {"cafe", {text.indexOf(u"caf\u00e9"), text.indexOf(u"cafe\u0301"), text.indexOf(u"CAFE")}},
        {"\uff41bc", {text.indexOf(u"\uff21bc")}},
        {"abc", {text.indexOf(u"\uff21bc")}},
        {"one  two", {text.indexOf(u"one two")}},
        // A line break in the query, matching across blocks ("there" holds "here" too).
        {"here\ncafe", {text.indexOf(u"here"), text.indexOf(u"here CAFE")}},
        {"aa", {text.indexOf(u"aaaa"), text.indexOf(u"aaaa") + 2}},
        {"zebra", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(locations(find(index, c.query)), c.locations) << c.query.toStdString();

    // Decomposed é matched whole.
    const ReaderBookSearchResults decomposed = find(index, "cafe");
    ASSERT_EQ(decomposed.matches.size(), 3);
    // The match covers c, a, f, e and the combining accent: five units for a query of four. A
    // length taken from the query would cut the accent off.
    EXPECT_EQ(decomposed.matches[1].snippetMatchRange.length, 5);
    EXPECT_EQ(decomposed.matches[1].blockID, QStringLiteral("b1"));

    // A query of white space alone succeeds with no matches; it is not an error. The same goes for
    // a limit of zero or less.
    EXPECT_EQ(*index.search(" \n ", "en", 200), ReaderBookSearchResults::empty());
    EXPECT_EQ(find(index, "cafe", 0), ReaderBookSearchResults::empty());
    EXPECT_EQ(find(index, "cafe", -1), ReaderBookSearchResults::empty());
}

TEST(ReaderBookSearch, LimitAndHasMore)
{
    // The letter x stands at 0, 4 and 8, and y at 2 and 6. With a limit of 2 the x at 8 is left
    // over, so there is more to show; y fills the limit exactly and leaves nothing.
    const ReaderBookSearchIndex three = indexOf(presentationOf({"x y x y x"}));
    const ReaderBookSearchResults limited = find(three, "x", 2);
    EXPECT_EQ(locations(limited), (QList<qint64>{0, 4}));
    EXPECT_TRUE(limited.hasMore);
    const ReaderBookSearchResults exact = find(three, "y", 2);
    EXPECT_EQ(locations(exact), (QList<qint64>{2, 6}));
    EXPECT_FALSE(exact.hasMore);
    // A match's ID joins the document ID and the offset, so it stays the same from one search to
    // the next.
    EXPECT_EQ(limited.matches[1].id(), QStringLiteral("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9:4"));
}

TEST(ReaderBookSearch, Snippets)
{
    QString text;
    // Each of the 40 words takes six units with its space, so "needle" starts at 240 and the text
    // is 251 units long.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("word%1 ").arg(i % 10);
    text += QStringLiteral("needle");
    const qint64 at = text.size() - 6;
    text += QStringLiteral(" tail");
    const ReaderBookSearchIndex index = indexOf(presentationOf({text}));

    // A snippet reaches 95 units past the match. Here that is 10 + 5 + 95 = 110 units of text from
    // the start of the book, plus one for the ellipsis. Nothing is cut off in front, so the match
    // keeps its offset of 10.
    const ReaderBookSearchIndex::Snippet early = index.snippet(10, 5);
    EXPECT_FALSE(early.text.startsWith(QChar(0x2026)));
    EXPECT_TRUE(early.text.endsWith(QChar(0x2026)));
    EXPECT_EQ(early.matchRange, (SourceRange{10, 5}));
    EXPECT_EQ(early.text.size(), 10 + 5 + 95 + 1);

    // In front of the match 65 units are kept, so this window opens at 135. The leading ellipsis
    // adds one more, which puts the match at 66 in the snippet.
    const ReaderBookSearchIndex::Snippet late = index.snippet(200, 6);
    EXPECT_TRUE(late.text.startsWith(QChar(0x2026)));
    EXPECT_EQ(late.matchRange, (SourceRange{66, 6}));
    EXPECT_EQ(late.text.mid(66, 6), text.mid(200, 6));

    // The text ends five units after the match, well within the window, so no ellipsis follows.
    const ReaderBookSearchResults needle = find(index, "NEEDLE");
    ASSERT_EQ(needle.matches.size(), 1);
    EXPECT_EQ(needle.matches[0].location, at);
    EXPECT_FALSE(needle.matches[0].snippet.endsWith(QChar(0x2026)));
    const SourceRange range = needle.matches[0].snippetMatchRange;
    EXPECT_EQ(needle.matches[0].snippet.mid(range.location, range.length), QStringLiteral("needle"));

    // The window would end between the halves of a surrogate pair: the pair is kept whole.
    const QString pairs = QStringLiteral("m") + QString(94, u'.') + QStringLiteral("\U0001F600\U0001F600 end");
    const ReaderBookSearchIndex pairIndex = indexOf(presentationOf({pairs}));
    const ReaderBookSearchIndex::Snippet widened = pairIndex.snippet(0, 1);
    // Start 0, end 96: the first pair occupies 95 and 96, so the window takes both of its units.
    EXPECT_TRUE(widened.text.startsWith(QStringLiteral("m")));
    // Dropping the ellipsis leaves 97 units: the "m", 94 dots and both halves of the first pair.
    EXPECT_EQ(widened.text.chopped(1), pairs.left(97));
}

TEST(ReaderBookSearch, ChapterTitles)
{
    // The chapters cover segments 1 and 2 to 3, both ends included, which leaves the first and
    // last blocks outside any chapter.
    ReaderChapter first;
    first.title = QStringLiteral("One");
    first.startSegmentIndex = 1;
    first.endSegmentIndex = 1;
    ReaderChapter second = first;
    second.title = QStringLiteral("Two");
    second.startSegmentIndex = 2;
    second.endSegmentIndex = 3;
    const ReaderBookSearchIndex index =
        indexOf(presentationOf({"front", "in one", "in two", "still two", "after"}, {first, second}));
    QList<std::optional<QString>> titles;
    for (const ReaderBookSearchIndex::Passage& passage : index.passages())
        titles.append(passage.chapterTitle);
    EXPECT_EQ(titles,
              (QList<std::optional<QString>>{std::nullopt, QStringLiteral("One"), QStringLiteral("Two"),
                                             QStringLiteral("Two"), std::nullopt}));
    const ReaderBookSearchResults results = find(index, "two");
    // Only the two blocks containing "two" count. The chapter title "Two" labels the matches but
    // is not searched itself.
    ASSERT_EQ(results.matches.size(), 2);
    EXPECT_EQ(results.matches[0].chapterTitle, QStringLiteral("Two"));
    EXPECT_EQ(results.matches[0].blockID, QStringLiteral("b2"));
}

TEST(ReaderBookSearch, Cancellation)
{
    const ReaderPresentation presentation = presentationOf({"a b", "a c"});
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(ReaderBookSearchIndex::build(presentation, cancelled).error(), CancellationError{});
    const ReaderBookSearchIndex index = indexOf(presentation);
    EXPECT_FALSE(index.search("a", "en", 10, cancelled));
    // An empty query would otherwise succeed with no matches, so a failure here shows that the
    // token is looked at first.
    EXPECT_FALSE(index.search("", "en", 10, cancelled)); // checked before anything else

    // A search's token derived from the reader's: cancelling the reader's stops it too.
    CancellationToken parent;
    // The child works until its parent is cancelled; the same search is run before and after to
    // show the difference.
    const CancellationToken child = parent.child();
    EXPECT_TRUE(index.search("a", "en", 10, child));
    parent.cancel();
    EXPECT_FALSE(index.search("a", "en", 10, child));
}

TEST(ReaderBookSearch, KeptIndexAnswersAsAFreshOne)
{
    // Letters that fold differently by locale (the Turkish dotless i), repeated accented and CJK
    // characters, a combining sequence and full-width forms.
    const auto book = std::make_shared<const ReaderPresentation>(
        presentationOf({"KIRMIZI kırmızı Kirmizi", "caf\u00e9 CAF\u00c9 cafe\u0301 \u00c9t\u00e9",
                        "\u6e2f\u306e\u6e2f \uff21\uff22", "Stra\u00dfe STRASSE", "\U0001F44D\U0001F3FD ok"}));
    const ReaderBookSearchIndex fresh = indexOf(*book);
    ReaderBookSearchIndexCache cache;
    const QStringList queries = {"kirmizi", "kırmızı", "KIRMIZI",    "cafe", "\u00e9t\u00e9", "\u6e2f",
                                 "ab",      "strasse", "\U0001F44D", "ok",   "zebra"};
    for (const QString locale : {"en_US", "tr", ""}) {
        for (const QString& query : queries) {
            // A limit of 1 also compares the flag for further matches, which the larger limit
            // would leave unset for these short texts.
            for (const qint64 limit : {qint64(1), qint64(200)}) {
                const auto kept = cache.search(book, query, locale, limit);
                ASSERT_TRUE(kept);
                EXPECT_EQ(*kept, *fresh.search(query, locale, limit))
                    << query.toStdString() << " in " << locale.toStdString();
            }
        }
    }
    // The Turkish capital I lowers to a dotless i.
    EXPECT_EQ(locations(*cache.search(book, "kirmizi", "tr", 200)), (QList<qint64>{16}));
    EXPECT_EQ(locations(*cache.search(book, "kirmizi", "en_US", 200)), (QList<qint64>{0, 16}));

    // Another presentation of the same book is searched afresh, also after a clear.
    const auto changed = std::make_shared<const ReaderPresentation>(presentationOf({"Nothing of the sort"}));
    // Both presentations carry the same document ID, so an index kept by that ID alone would
    // answer from the wrong text. Going back to the first book has to switch the index again.
    EXPECT_EQ(locations(*cache.search(changed, "sort", "en_US", 200)), (QList<qint64>{15}));
    EXPECT_TRUE(cache.search(book, "sort", "en_US", 200)->matches.isEmpty());
    cache.clear();
    EXPECT_EQ(*cache.search(book, "cafe", "en_US", 200), *fresh.search("cafe", "en_US", 200));

    CancellationToken cancelled;
    cancelled.cancel();
    // The index for this book is already kept from the search above, yet a cancelled token still
    // makes the search fail.
    EXPECT_FALSE(cache.search(book, "cafe", "en_US", 200, cancelled));
}
