#pragma once

// The reader's display text: a source text cut at its white-space characters, the empty pieces
// dropped, the rest joined with one U+0020, except where a word is broken at a line end
// ("elec-" / "tric") or between lines of Chinese or Japanese: there the pieces join with nothing
// between them ("elec-tric"). A character is an extended grapheme cluster and is
// white space when its first scalar has the White_Space property (CR LF is one such character, a
// no-break space is one, a zero-width space is not). Every other character keeps its code units
// as they are (no normalisation), so display offsets map one to one onto source offsets within a
// word. The presentation builders, its validation, the display-to-source map and book search all
// use this one rule.

#include "documents/colors/reader_text_color.h"
#include "documents/colors/word_break_gap.h"
#include "platform/text/text_range.h"
#include "reader/presentation/display_edits.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace lumavoce {

QString readerDisplayText(QStringView source);

// The display text of `source`, a stretch of a page's text that starts at `offset` of the page,
// with the edits (ascending, not overlapping, in page coordinates, inside the stretch) applied:
// an edited stretch shows its text as one word, or nothing, and the white space around it
// collapses as around any word. Without edits the same as readerDisplayText(source).
QString readerDisplayText(QStringView source, const QList<ReaderDisplayEdit>& edits, qint64 offset);

// What each piece of a display text shows: a character (display and source of equal length),
// the one space shown for a white-space run between two words (display length 1, source the
// whole run), or an edit's text (the edited stretch).
struct ReaderDisplayPiece {
    TextRange display;
    SourceRange source; // in the page's text

    bool operator==(const ReaderDisplayPiece&) const = default;
};

struct ReaderDisplayLayout {
    QString text;
    QList<ReaderDisplayPiece> pieces; // in display order
};

// The display text of the stretch with its pieces, by the rule above.
ReaderDisplayLayout readerDisplayLayout(QStringView source, const QList<ReaderDisplayEdit>& edits, qint64 offset);

// Colour runs of the stretch's display without edits moved onto its display with them: a run
// keeps the characters it coloured, and an edit's text takes the colour of what it replaces.
QList<ReaderTextColorRun> colorRunsThroughEdits(const QList<ReaderTextColorRun>& runs, QStringView source,
                                                const QList<ReaderDisplayEdit>& edits, qint64 offset);

// True when the text is empty or every character of it is white space by the rule above.
bool isReaderWhitespaceOnly(QStringView text);

// Whether the character starting at `index` of `text` counts as white space (its first scalar
// has White_Space). `index` must lie within the text.
bool startsReaderWhitespaceCharacter(QStringView text, qsizetype index);

} // namespace lumavoce
