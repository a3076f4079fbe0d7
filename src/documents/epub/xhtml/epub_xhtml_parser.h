#pragma once

// Reads one EPUB content document (an XHTML spine item) into its title and text blocks: each
// block's text collapsed for speech and display, its structural role, the anchors that resolve
// to it, its foreground-colour runs, the ranges to leave out of narration (note references and
// back links) and the ranges of generic image labels. The EPUB extractor joins the blocks into
// the section's text.
//
// A parse runs synchronously on the calling thread, calls the stylesheet loader on that thread,
// and keeps nothing between documents; documents may be parsed on several threads at once, each
// with a stylesheet cache of its own.

#include "documents/epub/model/epub_configuration.h"
#include "documents/epub/model/epub_extraction_error.h"
#include "documents/epub/model/epub_publication.h"
#include "documents/source_range.h"
#include "foundation/result.h"
#include "documents/colors/reader_text_color.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>

#include <functional>
#include <optional>

namespace lumavoce {

struct EPUBParsedSection {
    struct BlockDraft {
        QString text; // collapsed, never empty
        EPUBTextBlockRole role;
        QStringList anchors;                        // each once (anchors are unique in a document), in document order
        QList<ReaderTextColorRun> colorRuns;        // in offsets of `text`
        QList<SourceRange> narrationOmissionRanges; // in offsets of `text`
        QList<SourceRange> genericImageLabelRanges; // in offsets of `text`
        bool isChapterOrdinal = false;

        bool operator==(const BlockDraft&) const = default;
    };

    std::optional<QString> title; // the head's title, collapsed; absent when empty
    QList<BlockDraft> blocks;     // in the order they were finished
    QHash<QString, qsizetype> anchorToBlockIndex;
    std::optional<qsizetype> bodyStartBlockIndex; // first block begun inside body matter
    QStringList imageSources;                     // "src" of each image not skipped; "" when missing
    bool hasVisibleBodyText = false;

    bool operator==(const EPUBParsedSection&) const = default;
};

// Gives the text of the stylesheet that a `link` element names (its href exactly as written),
// or nothing when it cannot or may not be read.
using EPUBStylesheetLoader = std::function<std::optional<QString>(const QString& href)>;

class EPUBStylesheetCache;

class EPUBXHTMLParser {
public:
    // `data` are the document's bytes as stored; `resourcePath` is used only in the error,
    // `invalidXHTML(resourcePath)`, which is the one failure: malformed or refused XML, a
    // passed budget, a CDATA section that is not UTF-8, or an empty, overlong, control-bearing
    // or repeated anchor identifier.
    // Linked sheets go through `stylesheets` when given (the publication's cache); the result
    // is the same either way.
    static Result<EPUBParsedSection, EPUBExtractionError> parse(const QByteArray& data, const QString& resourcePath,
                                                                const EPUBXMLLimits& limits,
                                                                const EPUBStylesheetLoader& localStylesheet = {},
                                                                EPUBStylesheetCache* stylesheets = nullptr);
};

// Ranges of a raw text (ascending, not overlapping) mapped onto its collapsed text; white
// space at a range's edges is not covered, a range of white space only disappears, and the
// joining spaces inside a range are covered.
QList<SourceRange> collapsedTextRanges(const QString& text, const QList<SourceRange>& ranges);

} // namespace lumavoce
