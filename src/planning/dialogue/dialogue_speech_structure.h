#pragma once

// Speaker-labelled dialogue set like a script ("Mara: “We leave at dawn.” She closed the door.")
// cut out of one text block: the label with its quotation becomes a dialogue piece, narration
// before the first label and after a cleanly closed quotation paragraph pieces, so each gets
// the pauses of its role. Nothing is rewritten: the pieces keep the source text, labels included.
//
// Pure functions; any thread. The label expression is compiled once per process.

#include "documents/source_range.h"
#include "planning/model/reading_plan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumavoce::DialogueSpeechStructure {

struct Block {
    // In the coordinates of the text that was passed in.
    SourceRange sourceRange;
    // paragraph or dialogue.
    ReadingStructuralRole role = ReadingStructuralRole::paragraph;

    bool operator==(const Block&) const = default;
};

// The pieces of the block at `range` of `text`, in text order; none when the range is empty,
// runs past the text, splits a composed character, or holds no speaker label.
std::optional<QList<Block>> blocks(const QString& text, const SourceRange& range);

// The colon of the text's first speaker label, when only white space precedes the label.
std::optional<SourceRange> leadingSpeakerLabel(const QString& text);

// --- The steps, exposed for their tests ---

// One accepted speaker label.
struct Anchor {
    qint64 start = 0;        // the label's first letter
    qint64 openingQuote = 0; // the opening quotation mark after the colon
    SourceRange separator;   // the colon

    bool operator==(const Anchor&) const = default;
};

std::vector<Anchor> speakerAnchors(const QString& text);
// A label that ends in a speech verb ("他说", "彼は言った", "उसने कहा") introduces a quotation.
bool isSpeechVerbPhrase(const QStringList& words);
bool isSpeakerNameWord(qsizetype index, const QString& word, const QStringList& words);
// The offset in `text` where narration starts after the quotation opened at `openingQuote`,
// within the extent [extentStart, extentEnd); none when the extent stays dialogue.
std::optional<qint64> narrationStart(const QString& text, qint64 extentStart, qint64 extentEnd, qint64 openingQuote);
bool beginsNarration(const QString& text);

} // namespace lumavoce::DialogueSpeechStructure
