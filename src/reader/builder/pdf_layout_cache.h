#pragma once

// What a PDF's pages answered when the reader presentation of one book was built from them, kept
// beside the plan cache as "<document UUID in upper case>.layout.json" so that the next build of
// the same book reads no page: the paragraph-gap verdicts the drafting asked for, each draft
// block's typography, vertical extent and colour runs, and the usable outline items.
//
// Every answer is kept with the question it answers (the page and the UTF-16 ranges), so a plan
// with other segments simply finds no answer and the book is measured again. The file is tied to
// the managed copy the pages were read from (device, inode, size, modification time), to the
// texts of the pages as the plan holds them (a SHA-256 over them) and to the outline limits; its
// first member is a SHA-256 of the rest, so a damaged file is refused however it still parses.
//
// Blocking file work: call on a worker.

#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "planning/model/reading_plan.h"
#include "reader/builder/pdf_layout.h"
#include "reader/builder/pdf_outline.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumavoce {

// 2: a block keeps the vertical edges of its glyphs, no longer their horizontal ones.
inline constexpr qint64 currentPDFLayoutCacheVersion = 2;
// Far above the layout of any book the importer accepts.
inline constexpr qint64 pdfLayoutCacheByteLimit = qint64(256) << 20;

// One page's answer to whether a paragraph ends between two segments on it.
struct KeptParagraphBreak {
    qint64 pageIndex = 0;
    SourceRange previous;
    SourceRange next;
    bool startsParagraph = false;

    bool operator==(const KeptParagraphBreak&) const = default;
};

// The measures of one draft block's range on its page.
struct KeptBlockLayout {
    qint64 pageIndex = 0;
    SourceRange range;
    LayoutMetric metric;
    QList<ReaderTextColorRun> colorRuns;

    bool operator==(const KeptBlockLayout&) const = default;
};

struct KeptPDFLayout {
    QUuid documentID;
    // The managed copy the pages were read from.
    FileIdentity copy;
    PDFOutlineLimits outlineLimits;
    qint64 pageCount = 0;
    // pdfPageTextsDigest of the pages that were checked against the PDF.
    QByteArray pageTextsDigest;
    QList<KeptParagraphBreak> paragraphBreaks;
    QList<KeptBlockLayout> blocks;
    QList<OutlineMark> outline;

    bool operator==(const KeptPDFLayout&) const = default;
};

// The SHA-256 of the pages' indexes and texts, in the given order.
QByteArray pdfPageTextsDigest(const QList<SourcePage>& pages);

// The file's name for a document: upper-case UUID plus ".layout.json".
QString pdfLayoutCacheFileName(const QUuid& documentID);

// The file's bytes; nothing when a number is not finite.
std::optional<QByteArray> encodePDFLayoutCache(const KeptPDFLayout& layout);
// Nothing for anything but the bytes of a layout of the current version, intact.
std::optional<KeptPDFLayout> decodePDFLayoutCache(QByteArrayView bytes);

// Written atomically (a temporary file, synchronised, renamed over the old one); false when the
// layout holds a number that is not finite or the write failed.
bool writePDFLayoutCache(const SafeDirectory& dataFolder, const KeptPDFLayout& layout);
// Nothing when the file is missing, refused by the safe read (a link, a second hard link, over
// the cap) or not a layout of the current version; the document identifier must match too.
std::optional<KeptPDFLayout> readPDFLayoutCache(const SafeDirectory& dataFolder, const QUuid& documentID,
                                                qint64 maxBytes = pdfLayoutCacheByteLimit);
// Removes the file when there is one (never through a link); true when none is left.
bool removePDFLayoutCache(const SafeDirectory& dataFolder, const QUuid& documentID);

// The kept answers by their questions, for a build that reads no page.
class PDFLayoutAnswers {
public:
    explicit PDFLayoutAnswers(const KeptPDFLayout& layout);

    std::optional<bool> startsParagraph(qint64 pageIndex, const SourceRange& previous, const SourceRange& next) const;
    const KeptBlockLayout* block(qint64 pageIndex, const SourceRange& range) const;

private:
    struct BreakKey {
        qint64 pageIndex;
        SourceRange previous;
        SourceRange next;
        bool operator==(const BreakKey&) const = default;
    };
    struct BlockKey {
        qint64 pageIndex;
        SourceRange range;
        bool operator==(const BlockKey&) const = default;
    };
    friend size_t qHash(const BreakKey& key, size_t seed) noexcept;
    friend size_t qHash(const BlockKey& key, size_t seed) noexcept;

    const KeptPDFLayout& m_layout;
    QHash<BreakKey, bool> m_breaks;
    QHash<BlockKey, qsizetype> m_blocks;
};

} // namespace lumavoce
