/*
 * Checks how text with a speaker label before a quotation is cut into dialogue and paragraph
 * blocks, and where the label's colon is found. The table test goes through piecesOf, which runs
 * the splitter over a whole string and turns the returned ranges back into text, so its cases can
 * be read as plain strings. That drops the positions, so a separate test compares raw ranges
 * within a larger page. Ranges are a start and a length in QString units, not UTF-8 bytes.
 */
#include "planning/dialogue/dialogue_speech_structure.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using Role = ReadingStructuralRole;

struct Piece {
    QString text;
    Role role;
    // EXPECT_EQ needs this to compare whole lists, so a case passes only if text, role and order
    // all match.
    bool operator==(const Piece&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Piece. Any role other than dialogue prints as a paragraph.
void PrintTo(const Piece& piece, std::ostream* out)
{
    *out << (piece.role == Role::dialogue ? "dialogue: " : "paragraph: ") << piece.text.toStdString();
}

// The pieces of a whole text; none when the text stays as it is.
std::optional<QList<Piece>> piecesOf(const QString& text)
{
    const auto blocks = DialogueSpeechStructure::blocks(text, {0, text.size()});
    if (!blocks)
        return std::nullopt;
    // Characters between two blocks, such as the space after a closing mark, belong to no piece,
    // so a gap in the ranges does not show here.
    QList<Piece> pieces;
    for (const auto& block : *blocks)
        pieces.append({text.mid(block.sourceRange.location, block.sourceRange.length), block.role});
    return pieces;
}

Piece dialogue(const char* text)
{
    return {QString::fromUtf8(text), Role::dialogue};
}

Piece paragraph(const char* text)
{
    return {QString::fromUtf8(text), Role::paragraph};
}

TEST(DialogueSpeechStructure, SplitsLabelledQuotationsFromNarration)
{
    // An expected nullopt means no blocks at all, while a list of one dialogue piece means the
    // text was recognised but not divided. “Mara: Run.” gives the first; “Mara: “Yes. She left.”,
    // whose quotation never closes, gives the second.
    struct Case {
        const char* text;
        std::optional<QList<Piece>> expected;
    };
    const Case cases[] = {
        {"Mara: “We leave at dawn.” She closed the door.",
         QList<Piece>{dialogue("Mara: “We leave at dawn.”"), paragraph("She closed the door.")}},
        {"The two stood at the gate.\nMara: “Run.” She turned.",
         QList<Piece>{paragraph("The two stood at the gate."), dialogue("Mara: “Run.”"), paragraph("She turned.")}},
        {"Mara: “Run.”\nTomas: “Why?” he asked.",
         QList<Piece>{dialogue("Mara: “Run.”"), dialogue("Tomas: “Why?”"), paragraph("he asked.")}},
        {"He said: “Come.”", std::nullopt},
        {"Dr. Watson (quietly): “Yes.”", QList<Piece>{dialogue("Dr. Watson (quietly): “Yes.”")}},
        // Name particles, guillemets, the d’ prefix.
        {"Elise de la Marne: «Bonjour.» Elle sourit.",
         QList<Piece>{dialogue("Elise de la Marne: «Bonjour.»"), paragraph("Elle sourit.")}},
        {"de Morel: “Non.”", std::nullopt},
        {"d’Artagnan: “Oui.”", QList<Piece>{dialogue("d’Artagnan: “Oui.”")}},
        // Speech verbs and caseless scripts.
        {"他说：“走吧。”", std::nullopt},
        {"彼は言った：「行こう。」", std::nullopt},
        {"先生：「行こう。」", QList<Piece>{dialogue("先生：「行こう。」")}},
        {"उसने कहा: “चलो।”", std::nullopt},
        {"कहा: “चलो।”", QList<Piece>{dialogue("कहा: “चलो।”")}},
        // Label shape.
        {"One Two Three Four Five Six Seven: “Hi.”", std::nullopt},
        {"One Two Three Four Five Six: “Hi.”", QList<Piece>{dialogue("One Two Three Four Five Six: “Hi.”")}},
        {"Mara: Run.", std::nullopt},
        {"and Mara: “Run.”", std::nullopt},
        {"Then Mara: “Run.”", QList<Piece>{dialogue("Then Mara: “Run.”")}},
        // What may follow the closing mark.
        {"Mara: “Hi” she said.", QList<Piece>{dialogue("Mara: “Hi” she said.")}},
        {"Mara: “Hi.”—she said", QList<Piece>{dialogue("Mara: “Hi.”—she said")}},
        {"Mara: “Hi.” 42 more", QList<Piece>{dialogue("Mara: “Hi.” 42 more")}},
        {"Mara: “Hi.” (softly) she said.", QList<Piece>{dialogue("Mara: “Hi.”"), paragraph("(softly) she said.")}},
        {"Mara: “Hi.” (42) she said.", QList<Piece>{dialogue("Mara: “Hi.” (42) she said.")}},
        // Apostrophes and straight or stray marks.
        {"Mara: “Don’t run.” She left.", QList<Piece>{dialogue("Mara: “Don’t run.”"), paragraph("She left.")}},
        {"Mara: “The Joneses’ house.” She left.",
         QList<Piece>{dialogue("Mara: “The Joneses’ house.”"), paragraph("She left.")}},
        {"Mara: 'Go now.' She left.", QList<Piece>{dialogue("Mara: 'Go now.'"), paragraph("She left.")}},
        {"Mara: \"Yes.\" She left.", QList<Piece>{dialogue("Mara: \"Yes.\""), paragraph("She left.")}},
        {"Mara: “Yes.”” She left.", QList<Piece>{dialogue("Mara: “Yes.”” She left.")}},
        {"Mara: “Yes. She left.", QList<Piece>{dialogue("Mara: “Yes. She left.")}},
    };
    for (const Case& c : cases) {
        // All cases share one assertion, so the trace is what names the failing text.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(piecesOf(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(DialogueSpeechStructure, RangesAreInPageCoordinatesAndChecked)
{
    const QString page = QStringLiteral("Intro.\nMara: “Go.” She ran.\nEnd");
    // Index 7 is the M after the line feed, and 20 units reach the full stop of “She ran.” at 26.
    // The speech takes 7 to 17, the space at 18 is left out, and the narration starts at 19.
    const SourceRange block{7, 20};
    const auto pieces = DialogueSpeechStructure::blocks(page, block);
    // These two are ASSERTs because the lines below dereference the optional and index the list.
    ASSERT_TRUE(pieces.has_value());
    ASSERT_EQ(pieces->size(), 2);
    EXPECT_EQ((*pieces)[0], (DialogueSpeechStructure::Block{{7, 11}, Role::dialogue}));
    EXPECT_EQ((*pieces)[1], (DialogueSpeechStructure::Block{{19, 8}, Role::paragraph}));

    const QString combining = QStringLiteral("Mara: “Go.” Le\u0301a ran.");
    EXPECT_FALSE(DialogueSpeechStructure::blocks(page, {7, 0}));
    // Starting at 7 with the full page length runs seven units past the end, so the range is
    // refused, not clipped.
    EXPECT_FALSE(DialogueSpeechStructure::blocks(page, {7, page.size()}));
    EXPECT_FALSE(DialogueSpeechStructure::blocks(combining, {0, 14})); // splits e + U+0301
    // One unit more takes in the accent at index 14. The range now ends inside a word, which is
    // accepted.
    EXPECT_TRUE(DialogueSpeechStructure::blocks(combining, {0, 15}));
}

TEST(DialogueSpeechStructure, LeadingSpeakerLabel)
{
    // The result covers the colon alone, counted from the start of the string: two spaces and four
    // letters put it at 6.
    EXPECT_EQ(DialogueSpeechStructure::leadingSpeakerLabel(QStringLiteral("  Mara: “Hi.”")), (SourceRange{6, 1}));
    EXPECT_EQ(DialogueSpeechStructure::leadingSpeakerLabel(QStringLiteral("先生：「行こう。」")), (SourceRange{2, 1}));
    // A label on a later line does not count as leading.
    EXPECT_FALSE(DialogueSpeechStructure::leadingSpeakerLabel(QStringLiteral("Note\nMara: “Hi.”")));
    EXPECT_FALSE(DialogueSpeechStructure::leadingSpeakerLabel(QStringLiteral("No label here.")));
    // Stage directions on either side of the colon, and wide spaces before the quotation mark.
    EXPECT_EQ(DialogueSpeechStructure::leadingSpeakerLabel(QStringLiteral("Mara (quietly): \"Hi.\"")),
              (SourceRange{14, 1}));
    EXPECT_EQ(DialogueSpeechStructure::leadingSpeakerLabel(QStringLiteral("Mara: [aside] 'Hi.'")), (SourceRange{4, 1}));
    EXPECT_EQ(DialogueSpeechStructure::leadingSpeakerLabel(QStringLiteral("Mara:\u3000\u00A0\u00ABHi.\u00BB")),
              (SourceRange{4, 1}));
    // A plain word between colon and quotation mark rules the label out, unlike the bracketed
    // direction above.
    EXPECT_FALSE(DialogueSpeechStructure::leadingSpeakerLabel(QStringLiteral("Mara: then \"Hi.\"")));
}

} // namespace
} // namespace lumavoce
