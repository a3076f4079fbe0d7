#pragma once

// The check that a reader presentation still describes its reading plan exactly: same document
// and versions, blocks that tile the plan's segments in order and show exactly the page text
// they claim (words broken at line ends and page turns shown only as the voice reads them), silent blocks that hold nothing but verified skipped decoration, well-formed
// colour runs, consistent EPUB markers, and chapters that cover every segment once.
//
// The first failing check decides the reason, so the order of the checks is part of the
// contract: "metadata", "pages", "epub-reading-order", "block", a block's id (its range, text or
// segments do not match its page), "block-overlap", "block-colors", "block-segments",
// "block-boundary", "silent-block", "block-coverage", "body-start", "image-cover-end",
// "chapter", "chapter-coverage". Indices that would fall outside the plan are reported through
// these reasons and never read. Pure; any thread.

#include "documents/source_page.h"
#include "foundation/result.h"
#include "planning/model/reading_plan.h"
#include "reader/presentation/document_presentation_error.h"
#include "reader/presentation/reader_presentation.h"

#include <QHash>
#include <QList>

namespace lumavoce {

// ReaderPresentation::validate returns normally, or fails with invalidPresentationMapping and
// the reason.

// Skips whose text the reader may show although the plan does not speak it.
bool isSilentSkipReason(SkippedSourceReason reason);

// The given skips grouped by page index, each group in input order.
QHash<qint64, QList<SkippedSource>> silentSkipsByPage(const QList<SkippedSource>& skips);

// True when the range (location, length) of the page text holds nothing but white space and
// skips of `skips` that check out against the page (decorative ornaments the page text really
// has, navigation labels or generic image labels the page marks as omitted). A length of 0 at a
// location inside the text is true; a range outside the text is false.
bool isSilentSourceRange(qint64 location, qint64 length, const SourcePage& page, const QList<SkippedSource>& skips);

} // namespace lumavoce
