#include "views/toolkit/fixture_book.h"

#include "reader/text/reader_text_source_map.h"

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

} // namespace
} // namespace lumavoce
