#pragma once

// Foreground colours of reader text, and their runs over a text. Shared by the EPUB
// content reader (which records them while it reads a document) and the reader
// presentation (which shows them), so both agree on what a usable colour is.

#include "documents/source_range.h"

#include <QHashFunctions>
#include <QList>

namespace lumavoce {

// sRGB components and opacity as the source reports them; meant to lie within 0...1.
struct ReaderTextColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // True when the colour may be shown as a text colour: every component finite and
    // within 0...1, not transparent, and not (near) grey. Black, white and greys never
    // count, so body text in a plain palette gets no run.
    bool isDistinct() const;

    bool operator==(const ReaderTextColor&) const = default;
};

size_t qHash(const ReaderTextColor& color, size_t seed = 0) noexcept;

// One colour over a stretch of a text, in UTF-16 offsets of the text it belongs to.
struct ReaderTextColorRun {
    SourceRange range;
    ReaderTextColor color;

    bool operator==(const ReaderTextColorRun&) const = default;
};

size_t qHash(const ReaderTextColorRun& run, size_t seed = 0) noexcept;

// The whitespace-collapsed forms of a text that colour runs are mapped onto: both cut the text at
// White_Space characters and drop the empty pieces.
enum class CollapsedTextForm {
    // The reader's display of a page text: the pieces joined with single spaces, or with nothing
    // where a line break shows as nothing (joinsReaderWordAcrossGap); every character keeps its
    // UTF-16 units.
    readerDisplay,
    // An EPUB block's text: the pieces joined with single spaces everywhere, each character
    // counted by the UTF-16 length of its canonical composition (the text is put in NFC).
    composedBlockText,
};

// Maps runs given in UTF-16 offsets of `text` onto its collapsed form.
//
// The runs must be ascending, non-overlapping, non-empty, inside the text and distinct in
// colour; when any one is not, the result is empty (one bad run discards all). Runs of one
// colour that touch, or are separated only by a collapsed space, become one run.
QList<ReaderTextColorRun> collapsedTextColorRuns(const QString& text, const QList<ReaderTextColorRun>& runs,
                                                 CollapsedTextForm form);

} // namespace lumavoce
