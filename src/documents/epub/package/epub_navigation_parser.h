#pragma once

// Reader of a book's table of contents, from an EPUB 3 navigation document (the nav of type
// "toc") or an NCX (the navMap), and of the navigation document's body-matter landmark. Gives a tree of labelled entries with their hrefs as written;
// entries without a label give way to their children. Resolving hrefs and checking label length
// are the extractor's work.

#include "documents/epub/model/epub_configuration.h"
#include "documents/epub/model/epub_extraction_error.h"
#include "foundation/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

struct EPUBNavigationDraft {
    QString label;               // normalised, never empty
    std::optional<QString> href; // as written
    QList<EPUBNavigationDraft> children;

    bool operator==(const EPUBNavigationDraft& other) const;
};

// The table of contents, and where the landmarks of an EPUB 3 navigation document say the body
// matter begins (the href of their first link of type "bodymatter", as written).
struct EPUBNavigation {
    QList<EPUBNavigationDraft> tableOfContents;
    std::optional<QString> bodyMatterHref;
};

class EPUBNavigationParser {
public:
    enum class Kind { navigationDocument, ncx };

    // The top-level entries (none when the document has no table of contents). Fails with
    // invalidNavigation: a refused or malformed document, more than `maximumEntries` entries,
    // nesting deeper than `maximumDepth`, a second table of contents, or two links in one entry.
    static Result<QList<EPUBNavigationDraft>, EPUBExtractionError> parse(const QByteArray& document, Kind kind,
                                                                         qint64 maximumEntries, qint64 maximumDepth,
                                                                         const EPUBXMLLimits& limits);
    // The same, with the landmarks' body matter.
    static Result<EPUBNavigation, EPUBExtractionError> parseNavigation(const QByteArray& document, Kind kind,
                                                                       qint64 maximumEntries, qint64 maximumDepth,
                                                                       const EPUBXMLLimits& limits);
};

} // namespace lumavoce
