/*
 * Tests two helpers that keep offsets true to a source text. sourceLines splits a text into
 * numbered lines with trimmed ranges, and WhitespaceSourceMigration carries offsets and ranges
 * from an old text to a new one that differs only in white space. A migration pairs up the content
 * of both texts first, and make gives none if that content differs.
 */
#include "planning/text/source_lines.h"
#include "planning/text/whitespace_source_migration.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(SourceLinesTest, SplitsAndTrims)
{
    struct Case {
        QString text;
        QList<SourceLine> lines;
    };
    // A line feed at the end opens no further line. A blank line keeps an empty range at its end,
    // so " \t " gives {3, 0}.
    const Case cases[] = {
        {u""_qs, {}},
        {u"a\r\nb\rc\n"_qs, {{0, {0, 1}, u"a"_qs}, {1, {3, 1}, u"b"_qs}, {2, {5, 1}, u"c"_qs}}},
        {u"a\n\n b "_qs, {{0, {0, 1}, u"a"_qs}, {1, {2, 0}, u""_qs}, {2, {4, 1}, u"b"_qs}}},
        {u" \t \nx"_qs, {{0, {3, 0}, u""_qs}, {1, {4, 1}, u"x"_qs}}},
        {u"\n"_qs, {{0, {0, 0}, u""_qs}}},
        {u"\r\r\n"_qs, {{0, {0, 0}, u""_qs}, {1, {1, 0}, u""_qs}}},
        // U+2028 ends no line here but is trimmed as whitespace; a surrogate pair is content.
        {QStringLiteral("\u2028\U0001F319 \u3000"), {{0, {1, 2}, QStringLiteral("\U0001F319")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sourceLines(c.text), c.lines) << c.text.toStdString();

    // A range of nothing but blanks shrinks to its end: {2, 3} becomes {5, 0}, not {2, 0}.
    EXPECT_EQ(trimmedSourceRange(u"ab   "_qs, {2, 3}), (SourceRange{5, 0}));
    EXPECT_EQ(trimmedSourceRange(u"  ab "_qs, {0, 5}), (SourceRange{2, 2}));
}

TEST(WhitespaceSourceMigrationTest, OffsetsAndRanges)
{
    const auto migration = WhitespaceSourceMigration::make(u"Hello  world"_qs, u"Hello world"_qs);
    ASSERT_TRUE(migration);
    // White space moves on to the next content: the spaces at 5 and 6 both lead to the "w", at 6
    // in the new text. The old end, 12, is still valid and maps to 11.
    const std::pair<qint64, std::optional<qint64>> offsets[] = {
        {7, 6}, {5, 6}, {6, 6}, {0, 0}, {4, 4}, {12, 11}, {13, std::nullopt}, {-1, std::nullopt}};
    for (const auto& [from, to] : offsets)
        EXPECT_EQ(migration->migrate(from), to) << from;
    // A range shrinks to its content, so the two trailing spaces are dropped. One without content,
    // or one reaching past the old end, has no counterpart.
    EXPECT_EQ(migration->migrate(SourceRange{0, 7}), (SourceRange{0, 5}));
    EXPECT_EQ(migration->migrate(SourceRange{5, 2}), std::nullopt);
    EXPECT_EQ(migration->migrate(SourceRange{4, 4}), (SourceRange{4, 3}));
    EXPECT_EQ(migration->migrate(SourceRange{7, 0}), std::nullopt);
    EXPECT_EQ(migration->migrate(SourceRange{10, 3}), std::nullopt);

    const auto crlf = WhitespaceSourceMigration::make(u"one\r\ntwo"_qs, u"one two"_qs);
    ASSERT_TRUE(crlf);
    EXPECT_EQ(crlf->migrate(5), 4);
    EXPECT_EQ(crlf->migrate(3), 4);

    // Precomposed in the old text, decomposed in the new: still one pair, lengths 1 and 2.
    const auto accents =
        WhitespaceSourceMigration::make(QStringLiteral("caf\u00E9 x"), QStringLiteral("cafe\u0301\nx"));
    ASSERT_TRUE(accents);
    // The units are c, a, f and the accented letter, so index 3 is the accented one.
    EXPECT_EQ(accents->pairedUnits().at(3).oldRange, (SourceRange{3, 1}));
    EXPECT_EQ(accents->pairedUnits().at(3).newRange, (SourceRange{3, 2}));
    EXPECT_EQ(accents->migrate(5), 6);
    EXPECT_EQ(accents->migrate(SourceRange{3, 1}), (SourceRange{3, 2}));

    EXPECT_FALSE(WhitespaceSourceMigration::make(u"Hello world"_qs, u"Hello wOrld"_qs));
    EXPECT_FALSE(WhitespaceSourceMigration::make(u"Hello world"_qs, u"Hello worlds"_qs));
    EXPECT_TRUE(WhitespaceSourceMigration::make(u"a b"_qs, u"ab"_qs)); // only white space differs

    const auto empty = WhitespaceSourceMigration::make(u""_qs, u""_qs);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->pairedUnits().isEmpty());
    EXPECT_EQ(empty->migrate(0), 0);
}

} // namespace
} // namespace lumavoce
