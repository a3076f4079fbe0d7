/*
 * Checks that a line stored in display order can be put back into reading order, and that
 * characters are sorted into the classes this depends on. The function under test returns
 * positions, not text, so each case rebuilds the string from them before comparing.
 */
#include "platform/text/bidi_order.h"

#include <gtest/gtest.h>

using namespace lumavoce;

TEST(BidiOrder, VisualLinesComeBackInReadingOrder)
{
    struct Case {
        const char* name;
        QString visual;
        bool rightToLeft;
        QString logical;
    };
    const std::vector<Case> cases = {
        {"Latin stays", u"plain words"_qs, false, u"plain words"_qs},
        {"Hebrew words", u"םלוע םולש"_qs, true, u"שלום עולם"_qs},
        {"a Latin word inside Hebrew", u"בוט PDF םולש"_qs, true, u"שלום PDF טוב"_qs},
        {"a number inside Arabic", u"ةحفص 42 يف"_qs, true, u"في 42 صفحة"_qs},
        {"a Hebrew word inside Latin", u"say םולש now"_qs, false, u"say שלום now"_qs},
        {"empty", QString(), true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entry i is the visual position of the i-th character read. For the two Hebrew words the
        // first entry is 8, the rightmost letter; in the Arabic case the digits of 42 keep their
        // order, 5 then 6.
        const std::vector<qsizetype> order = logicalOrderOfVisualLine(c.visual, c.rightToLeft);
        ASSERT_EQ(order.size(), size_t(c.visual.size()));
        QString logical;
        for (qsizetype index : order)
            logical += c.visual.at(index);
        EXPECT_EQ(logical, c.logical);
    }
}

TEST(BidiOrder, CharacterClasses)
{
    EXPECT_TRUE(isStrongRightToLeft(U'\u05D0'));
    EXPECT_TRUE(isStrongRightToLeft(U'\u0627'));
    EXPECT_FALSE(isStrongRightToLeft(U'a'));
    EXPECT_FALSE(isStrongRightToLeft(U'\u064E')); // a mark takes its letter's direction
    EXPECT_TRUE(isStrongLeftToRight(U'a'));
    // Digits are weak in the bidirectional algorithm, so they are not strong in either direction.
    EXPECT_FALSE(isStrongLeftToRight(U'1'));
    for (char32_t control :
         {U'\u202A', U'\u202B', U'\u202C', U'\u202D', U'\u202E', U'\u200E', U'\u200F', U'\u2066', U'\u2069', U'\u061C'})
        EXPECT_TRUE(isBidiControl(control));
    // The zero-width non-joiner affects how letters join, not their order.
    EXPECT_FALSE(isBidiControl(U'\u200C'));
}
