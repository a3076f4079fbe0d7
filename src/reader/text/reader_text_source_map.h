#pragma once

// Translation between a block's display text (white space collapsed) and the source ranges of
// its page: every displayed character paired with the source range it came from. Built on
// demand for one block (a selection, the playing segment), used once and dropped.

#include "documents/source_page.h"
#include "documents/source_range.h"
#include "platform/text/text_range.h"
#include "reader/presentation/reader_presentation.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

class ReaderTextSourceMap {
public:
    // A non-white-space character (display and source of equal length), the one space shown for
    // a white-space run between two words (display length 1, source the whole run), or the text
    // of a display edit (source the edited stretch).
    struct Unit {
        TextRange display;
        SourceRange source; // from the start of the page text

        bool operator==(const Unit&) const = default;
    };

    // None when the block is on another page, its range is not inside the page text, or its
    // text is not exactly the display form of that range with the block's display edits.
    static std::optional<ReaderTextSourceMap> make(const ReaderBlock& block, const SourcePage& page);

    // The source range under a display selection, widened to whole characters first. None for
    // an empty, negative, not-found or out-of-text range, or one that covers no unit.
    std::optional<SourceRange> sourceRange(qint64 location, qint64 length) const;
    // The display range of the units that share a code unit with the source range; none when
    // no unit does (leading or trailing white space, another part of the page).
    std::optional<TextRange> displayRange(qint64 location, qint64 length) const;

    const QString& text() const { return m_text; }
    const QList<Unit>& units() const { return m_units; }

    bool operator==(const ReaderTextSourceMap&) const = default;

private:
    QString m_text;
    QList<Unit> m_units;
};

} // namespace lumavoce
