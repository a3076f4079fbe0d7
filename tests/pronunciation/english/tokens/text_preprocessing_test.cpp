/*
 * Input and expected output tables for repairText and preprocess. The first mends accents typed as
 * separate characters next to a letter; the second replaces [text](value) links with their text
 * and returns the values it can read, with their ranges. The UTF-8 literals become QStrings before
 * the call, so ranges count UTF-16 units and not bytes.
 */
#include "pronunciation/english/tokens/text_preprocessing.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(RepairText, MendsStrayAccents)
{
    // Outside the vis-à-vis phrase a mark joins the letter after it, not the one before: re´sume´
    // becomes reśume´, and its last mark stays because no letter follows. The mark must also
    // directly follow a letter, so "x ¨a" is left alone.
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"Vis-` a-vis", "Vis-à-vis"},
        {"vis-`a-vis and more", "vis-à-vis and more"},
        {"vis-`\u00A0\ta-vis", "vis-à-vis"},
        {"visa-`a-vis", "visa-`a-vis"},
        {"vis-`a-visa", "vis-`a-visa"},
        {"plain text, with `grave` and ~tilde~", "plain text, with `grave` and ~tilde~"},
        {"Br¨onte", "Brönte"},
        {"ni˜no", "niño"},
        {"r´esum´e", "résumé"},
        {"f´ıt", "fít"},
        {"na¨ıve", "naïve"},
        {"re´sume´", "reśume´"},
        {"¨a", "¨a"},
        {"x ¨a", "x ¨a"},
        {"a´  e", "aé"},
        {"caf´e", "café"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(repairText(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(RepairText, KeepsPairWithoutPrecomposedLetterAsTwoScalars)
{
    // "q" has no precomposed form with a diaeresis.
    EXPECT_EQ(repairText(QString::fromUtf8("a¨q")), QStringLiteral("aq\u0308"));
}

TEST(Preprocess, TurnsLinksIntoFeatures)
{
    using Value = PreprocessFeature::Value;
    // Ranges point into the cleaned and trimmed text: the x of "  [x](3)  " is at 0, and in "😀 x"
    // it is at 3, since the emoji takes two units.
    const struct {
        const char* input;
        const char* text;
        // A value that cannot be read, such as 0.50 or a number past qint64, still costs the link
        // its brackets but adds no feature. Slash and hash values lose one closing character:
        // /ab// gives /ab/.
        std::vector<PreprocessFeature> features;
    } cases[] = {
        {"Say [tomato](/təˈmɑtoʊ/) twice", "Say tomato twice", {{Value(QString::fromUtf8("/təˈmɑtoʊ")), {4, 6}}}},
        {"[a](#ord#) [b c](2) [d](0.5) [e](-0.5)",
         "a b c d e",
         {{Value(QStringLiteral("#ord")), {0, 1}},
          {Value(qint64(2)), {2, 3}},
          {Value(0.5), {6, 1}},
          {Value(-0.5), {8, 1}}}},
        {"ends with [x](+0.5)", "ends with x", {{Value(0.5), {10, 1}}}},
        {"  [x](3)  ", "x", {{Value(qint64(3)), {0, 1}}}},
        {"[x]()", "x", {}},
        {"[](3)", "[](3)", {}},
        {"[x](+7)", "x", {{Value(qint64(7)), {0, 1}}}},
        {"[x](-0)", "x", {{Value(qint64(0)), {0, 1}}}},
        {"[x](0.50)", "x", {}},
        {"[x](/)", "x", {}},
        {"[x](//)", "x", {{Value(QStringLiteral("/")), {0, 1}}}},
        {"[x](/ab//)", "x", {{Value(QStringLiteral("/ab/")), {0, 1}}}},
        {"[x](99999999999999999999)", "x", {}},
        {"[x](-9223372036854775808)", "x", {{Value(std::numeric_limits<qint64>::min()), {0, 1}}}},
        {"😀 [x](1)", "😀 x", {{Value(qint64(1)), {3, 1}}}},
        {"\n  no links here \t", "no links here", {}},
    };
    for (const auto& c : cases) {
        const PreprocessedText result = preprocess(QString::fromUtf8(c.input));
        EXPECT_EQ(result.text, QString::fromUtf8(c.text)) << c.input;
        EXPECT_EQ(result.features, c.features) << c.input;
    }
}

} // namespace
} // namespace lumavoce
