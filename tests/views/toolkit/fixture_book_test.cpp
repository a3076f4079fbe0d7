#include "support/views/fixture_book.h"

#include "reader/text/reader_text_source_map.h"
#include "support/views/built_fixture_book.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(FixtureBook, PassesValidationAndEveryBlockMapsOntoItsPageInEverySize)
{
    for (const int size : {24, 300, 5000}) {
        const FixtureBook fixture = makeFixtureBook(size);
        ASSERT_GE(fixture.presentation->blocks.size(), size);
        const auto valid = fixture.presentation->validate(fixture.plan);
        EXPECT_TRUE(valid.hasValue()) << size << ": " << (valid ? "" : valid.error().reason.toStdString());
        QSet<ReaderBlockRole> roles;
        int colored = 0;
        int silent = 0;
        for (const ReaderBlock& block : fixture.presentation->blocks) {
            roles.insert(block.role);
            colored += block.colorRuns.isEmpty() ? 0 : 1;
            silent += block.isSilent() ? 1 : 0;
            ASSERT_TRUE(ReaderTextSourceMap::make(block, fixture.plan.sourcePages.at(block.pageIndex)))
                << block.id.toStdString();
        }
        EXPECT_EQ(roles.size(), 5);
        EXPECT_GT(colored, 0);
        EXPECT_EQ(silent, 1);
    }
}

// The book the extractor, planner and builder made: its plan and presentation agree because the
// pipeline made them, and it still holds what the views' tests lean on.
TEST(FixtureBook, TheBuiltBookValidatesMapsOntoItsPagesAndHoldsEveryRole)
{
    for (const int size : {24, 300}) {
        const FixtureBook fixture = testing::makeBuiltFixtureBook(size);
        ASSERT_TRUE(fixture.presentation) << size;
        ASSERT_GE(fixture.presentation->blocks.size(), size);
        const auto valid = fixture.presentation->validate(fixture.plan);
        EXPECT_TRUE(valid.hasValue()) << size << ": " << (valid ? "" : valid.error().reason.toStdString());
        QHash<qint64, const SourcePage*> pages;
        for (const SourcePage& page : fixture.plan.sourcePages)
            pages.insert(page.pageIndex, &page);
        QSet<ReaderBlockRole> roles;
        int colored = 0;
        int silent = 0;
        for (const ReaderBlock& block : fixture.presentation->blocks) {
            roles.insert(block.role);
            colored += block.colorRuns.isEmpty() ? 0 : 1;
            silent += block.isSilent() ? 1 : 0;
            ASSERT_TRUE(pages.contains(block.pageIndex)) << block.id.toStdString();
            ASSERT_TRUE(ReaderTextSourceMap::make(block, *pages.value(block.pageIndex))) << block.id.toStdString();
        }
        EXPECT_EQ(roles.size(), 5) << size;
        EXPECT_GT(colored, 0) << size;
        EXPECT_GE(silent, 1) << size;
        EXPECT_GE(fixture.presentation->chapters.size(), size / 10) << size;
        const bool markup = std::any_of(fixture.presentation->blocks.cbegin(), fixture.presentation->blocks.cend(),
                                        [](const ReaderBlock& block) { return block.text.contains(u"<b>Storm</b>"); });
        EXPECT_TRUE(markup) << size;
    }
}

} // namespace
} // namespace lumavoce
