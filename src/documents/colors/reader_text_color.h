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

// Maps runs given in UTF-16 offsets of `text` onto the whitespace-collapsed form of `text`
// (cut at White_Space characters, joined with single spaces, or with nothing where a word is
// broken at a line end, as the reader shows it). With `countComposed`, each
// character counts by the UTF-16 length of its canonical composition, as in a collapsed
// text that is also put in NFC.
//
// The runs must be ascending, non-overlapping, non-empty, inside the text and distinct in
// colour; when any one is not, the result is empty (one bad run discards all). Runs of one
// colour that touch, or are separated only by a collapsed space, become one run.
QList<ReaderTextColorRun> collapsedTextColorRuns(const QString& text, const QList<ReaderTextColorRun>& runs,
                                                 bool countComposed);

} // namespace lumavoce
