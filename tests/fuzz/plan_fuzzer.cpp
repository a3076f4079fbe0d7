// Plans documents made from arbitrary bytes and checks arbitrary plans. The builder checks every
// plan it makes; a plan it cannot make must fail for the book (nothing to read, a passage too long
// to cut), never because the builder's own joins, skips and rewrites break its check. A plan read
// from bytes is checked without crashing, whatever it holds.
//
// The bytes are the pages' text (UTF-8, pages apart at form feeds); the first byte chooses what
// extraction would have found besides: its bit 0 sets every non-blank line of a page as a block
// (a line opening with a digit and a space at the foot of the page as a footnote), bit 1 marks
// every run of digits as printed raised, bit 2 plans under other than English rules.

#include "documents/semantic_ranges.h"
#include "planning/builder/reading_planner.h"
#include "planning/model/reading_plan_json.h"
#include "planning/text/source_lines.h"
#include "planning/validation/reading_plan_validation.h"
#include "platform/text/whitespace.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace lumavoce;

constexpr qsizetype mostPages = 8;
const QUuid documentID{"{7d2f0c1e-3b4a-4c5d-9e8f-0a1b2c3d4e5f}"};

void require(bool holds)
{
    if (!holds)
        std::abort();
}

SourcePage pageOf(qint64 index, const QString& text, std::uint8_t options)
{
    SourcePage page;
    page.documentID = documentID;
    page.pageIndex = index;
    page.canonicalText = text;
    if (options & 1) {
        QList<SourceTextBlock> blocks;
        for (const SourceLine& line : sourceLines(text)) {
            if (line.sourceRange.length > 0)
                blocks.append({line.sourceRange, SourceTextBlockRole::paragraph});
        }
        if (!blocks.isEmpty()) {
            page.textBlocks = blocks;
            const SourceRange last = blocks.last().sourceRange;
            if (last.length > 2 && text.at(last.location).isDigit() && text.at(last.location + 1) == u' ')
                page.footnoteRanges = SourceRanges{last};
        }
    }
    if (options & 2) {
        SourceRanges raised;
        for (qsizetype at = 0; at < text.size();) {
            if (!text.at(at).isDigit()) {
                ++at;
                continue;
            }
            const qsizetype start = at;
            while (at < text.size() && text.at(at).isDigit())
                ++at;
            raised.append(SourceRange{start, at - start});
        }
        if (!raised.isEmpty())
            page.raisedRanges = raised;
    }
    // What extraction would not deliver is left out.
    if (!hasValidSemanticRanges(page)) {
        page.textBlocks.reset();
        page.footnoteRanges.reset();
    }
    if (!hasValidSemanticRanges(page))
        page.raisedRanges.reset();
    return page;
}

ExtractedDocument documentOf(const QByteArray& bytes)
{
    const std::uint8_t options = bytes.isEmpty() ? 0 : std::uint8_t(bytes.front());
    const QString text = QString::fromUtf8(bytes.mid(1));
    ExtractedDocument document;
    document.document.id = documentID;
    document.document.displayName = QStringLiteral("Fuzzed");
    document.document.localURL =
        QUrl::fromLocalFile(QStringLiteral("/documents/") + documentID.toString(QUuid::WithoutBraces) + ".pdf");
    const QStringList texts = text.split(pageSeparator).mid(0, mostPages);
    for (qsizetype index = 0; index < texts.size(); ++index) {
        SourcePage page = pageOf(index, texts.at(index), options);
        if (index > 0)
            document.canonicalText.append(pageSeparator);
        page.globalUTF16Range = SourceRange{document.canonicalText.size(), page.canonicalText.size()};
        document.canonicalText.append(page.canonicalText);
        document.pages.append(std::move(page));
    }
    if (options & 4)
        document.languageMetadata = DocumentLanguageMetadata::fromRawTags({QStringLiteral("de")});
    return document;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    ReadingPlanner::Configuration configuration;
    configuration.workers = 1;
    const auto plan = ReadingPlanner{configuration}.makePlan(documentOf(bytes));
    if (plan) {
        for (const ReadingSegment& segment : plan->segments)
            require(!trimmedText(segment.spokenText).isEmpty());
    } else {
        require(plan.error().kind != ReadingPlanningError::Kind::invalidSourceMapping);
    }

    if (const auto decoded = decodeReadingPlan(bytes))
        (void)validateReadingPlan(*decoded);
    return 0;
}
