#pragma once

// The presentation of an EPUB book. The EPUB extractor has already cut every spine section into
// text blocks with roles and colours, and the plan's pages are those sections, so nothing here
// guesses layout: it checks that a freshly extracted publication is still the one the plan was
// made from, makes one reader block per text block tied to its run of segments, takes chapters
// from the navigation (else from the headings), and sets the three EPUB markers.
//
// Every step takes the publication, the plan, the builder's limits and a cancellation token, and
// keeps nothing. A publication that no longer fits the plan gives sourceMismatch (with the page)
// or invalidPresentationMapping with an "epub-…" reason; a cancelled token gives cancelled.

#include "documents/epub/model/epub_publication.h"
#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "planning/model/reading_plan.h"
#include "reader/presentation/document_presentation_error.h"
#include "reader/presentation/reader_presentation.h"
#include "reader/presentation/reader_presentation_factory.h"

#include <QList>
#include <QMap>
#include <QString>

namespace lumavoce {

// The bounds of the navigation walk (the builder's configuration gives them).
struct EPUBNavigationLimits {
    qint64 maximumEntries = 2048;
    qint64 maximumDepth = 12;
    qint64 maximumLabelUTF16Units = 240;
};

// One usable table-of-contents entry: its collapsed label, depth (1 at the top), number in the
// walk (from 1) and first segment.
struct EPUBNavigationEntry {
    QString label;
    qint64 depth = 1;
    qint64 order = 1;
    qint64 startSegmentIndex = 0;

    bool operator==(const EPUBNavigationEntry&) const = default;
};

// The reader blocks of a publication and, for each heading block that owns segments, its level
// (1 to 6) by block index.
struct EPUBBlocks {
    QList<ReaderBlock> blocks;
    QMap<qsizetype, int> headingLevels;
};

// Document, sections, skip reasons, joined text, and each section against its page (index,
// text, omission, image-label and ordinal ranges, global range).
Status<DocumentPresentationError> verifyEPUBSource(const EPUBPublication& publication, const ReadingPlan& plan,
                                                   const CancellationToken& token = {});

// One block per text block; every segment in exactly one block, block edges silent. Expects a
// verified source (one page per section index).
Result<EPUBBlocks, DocumentPresentationError> makeEPUBBlocks(const EPUBPublication& publication,
                                                             const ReadingPlan& plan,
                                                             const CancellationToken& token = {});

// The usable navigation entries in walk order, at most `limits.maximumEntries` visited.
Result<QList<EPUBNavigationEntry>, DocumentPresentationError> collectNavigationEntries(
    const QList<EPUBTOCEntry>& tableOfContents, const ReadingPlan& plan, const EPUBNavigationLimits& limits,
    const CancellationToken& token = {});

// One candidate per distinct start; on a shared start the deeper entry, then the earlier, wins.
Result<QList<ReaderPresentationFactory::ChapterCandidate>, DocumentPresentationError> navigationChapterCandidates(
    const QList<EPUBTOCEntry>& tableOfContents, const ReadingPlan& plan, const EPUBNavigationLimits& limits,
    const CancellationToken& token = {});

// Chapters from the most common heading level (the smallest level held twice, else the
// smallest), with a title that opens the book; none unless at least two remain.
QList<ReaderPresentationFactory::ChapterCandidate> epubHeadingChapterCandidates(
    const QList<ReaderBlock>& blocks, const QMap<qsizetype, int>& headingLevels);

// The three markers of an EPUB presentation.
std::optional<qint64> epubBodyStartSegmentIndex(const EPUBPublication& publication, const QList<ReaderBlock>& blocks);
std::optional<qint64> epubLeadingImageCoverEndSegmentIndex(const EPUBPublication& publication,
                                                           const QList<ReaderBlock>& blocks, const ReadingPlan& plan);
QList<qint64> epubLinearSectionIndices(const EPUBPublication& publication);

// All of the above, then validation against the plan.
Result<ReaderPresentation, DocumentPresentationError> buildEPUBPresentation(const EPUBPublication& publication,
                                                                            const ReadingPlan& plan,
                                                                            const EPUBNavigationLimits& limits,
                                                                            const CancellationToken& token = {});

} // namespace lumavoce
