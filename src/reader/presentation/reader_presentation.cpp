/*
 * Supplies value semantics and naming for the presentation model. Equality and hashing are kept in
 * step: the fields that operator== compares also feed qHash, and texts go through canonical
 * equivalence on one side and their composed form on the other. Hashes nest, so a presentation's
 * hash is built from those of its blocks and chapters. The identifier functions are pure string
 * building, so equal inputs give equal ids on each build.
 */
#include "reader/presentation/reader_presentation.h"

#include "platform/text/normalization.h"

namespace lumavoce {

namespace {

// Composes only when the text is not already composed, which spares a new string in the common
// case. Without this step "e" + U+0301 and "é" would compare equal yet land in different hash
// buckets.
size_t hashText(const QString& text, size_t seed)
{
    return qHash(isCanonicallyComposed(text) ? text : canonicalComposition(text), seed);
}

QString lowerDocumentID(const QUuid& documentID)
{
    return documentID.toString(QUuid::WithoutBraces).toLower();
}

} // namespace

// There is no default case, so compilers that check enum switches can point out a new role. A
// value outside the enumerators gives a null string.
QString rawValue(ReaderBlockRole role)
{
    switch (role) {
    case ReaderBlockRole::title:
        return QStringLiteral("title");
    case ReaderBlockRole::heading:
        return QStringLiteral("heading");
    case ReaderBlockRole::subtitle:
        return QStringLiteral("subtitle");
    case ReaderBlockRole::body:
        return QStringLiteral("body");
    case ReaderBlockRole::list:
        return QStringLiteral("list");
    }
    return {};
}

// These strings become part of chapter ids through readerChapterID, so changing one changes the
// ids of chapters with that origin.
QString rawValue(ReaderChapterOrigin origin)
{
    switch (origin) {
    case ReaderChapterOrigin::embeddedOutline:
        return QStringLiteral("embeddedOutline");
    case ReaderChapterOrigin::detectedHeading:
        return QStringLiteral("detectedHeading");
    case ReaderChapterOrigin::fallbackSection:
        return QStringLiteral("fallbackSection");
    }
    return {};
}

bool ReaderBlock::operator==(const ReaderBlock& other) const
{
    return isCanonicallyEquivalent(id, other.id) && pageIndex == other.pageIndex && sourceRange == other.sourceRange
        && isCanonicallyEquivalent(text, other.text) && role == other.role
        && startSegmentIndex == other.startSegmentIndex && endSegmentIndex == other.endSegmentIndex
        && colorRuns == other.colorRuns && displayEdits == other.displayEdits;
}

bool ReaderChapter::operator==(const ReaderChapter& other) const
{
    return isCanonicallyEquivalent(id, other.id) && isCanonicallyEquivalent(title, other.title)
        && startSegmentIndex == other.startSegmentIndex && endSegmentIndex == other.endSegmentIndex
        && pageIndex == other.pageIndex && origin == other.origin;
}

// A field added to operator== may be left out here at the cost of more collisions, but a field
// hashed here and not compared there would break lookups.
size_t qHash(const ReaderBlock& block, size_t seed) noexcept
{
    seed = hashText(block.id, seed);
    seed = qHashMulti(seed, block.pageIndex, block.sourceRange);
    seed = hashText(block.text, seed);
    seed = qHashMulti(seed, int(block.role), block.startSegmentIndex, block.endSegmentIndex);
    seed = qHashRange(block.colorRuns.begin(), block.colorRuns.end(), seed);
    return qHashRange(block.displayEdits.begin(), block.displayEdits.end(), seed);
}

size_t qHash(const ReaderChapter& chapter, size_t seed) noexcept
{
    seed = hashText(chapter.id, seed);
    seed = hashText(chapter.title, seed);
    return qHashMulti(seed, chapter.startSegmentIndex, chapter.endSegmentIndex, chapter.pageIndex, int(chapter.origin));
}

size_t qHash(const ReaderPresentation& presentation, size_t seed) noexcept
{
    seed = qHash(presentation.documentID, seed);
    seed = qHashRange(presentation.blocks.begin(), presentation.blocks.end(), seed);
    seed = qHashRange(presentation.chapters.begin(), presentation.chapters.end(), seed);
    seed = qHashMulti(seed, presentation.extractionVersion, presentation.planVersion, presentation.presentationVersion);
    // Each optional contributes a presence flag as well as a value, so an unset index (false, 0)
    // hashes differently from one set to 0 (true, 0).
    seed = qHashMulti(
        seed, presentation.bodyStartSegmentIndex.has_value(), presentation.bodyStartSegmentIndex.value_or(0),
        presentation.leadingImageCoverEndSegmentIndex.has_value(),
        presentation.leadingImageCoverEndSegmentIndex.value_or(0), presentation.epubLinearSectionIndices.has_value());
    if (presentation.epubLinearSectionIndices)
        seed = qHashRange(presentation.epubLinearSectionIndices->begin(), presentation.epubLinearSectionIndices->end(),
                          seed);
    return seed;
}

// Page 4 with location 120 and length 30 ends in ":block:4:120-150", or ":block:epub:4:120-150"
// for EPUB.
QString readerBlockID(const QUuid& documentID, qint64 pageIndex, const SourceRange& range, bool epub)
{
    return lowerDocumentID(documentID) + (epub ? QStringLiteral(":block:epub:") : QStringLiteral(":block:"))
        + QString::number(pageIndex) + QLatin1Char(':') + QString::number(range.location) + QLatin1Char('-')
        + QString::number(range.location + range.length);
}

QString readerChapterID(const QUuid& documentID, ReaderChapterOrigin origin, const QString& firstSegmentID)
{
    return lowerDocumentID(documentID) + QStringLiteral(":chapter:") + rawValue(origin) + QLatin1Char(':')
        + firstSegmentID;
}

} // namespace lumavoce
