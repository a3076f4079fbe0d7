/*
 * Builds a small made-up book in which page text, spoken segments, display blocks and chapters all
 * point at one another consistently. Each chapter is first drafted as a list of paragraphs, then
 * joined into one page, and a second pass walks the same drafts to work out every range and index.
 * Text is chosen by arithmetic, not chance, so equal block counts give equal text. The running
 * offsets must match the way the page is joined, or the ranges would point at the wrong words.
 */
#include "support/views/fixture_book.h"

#include <QStringList>

namespace lumavoce {

const QStringList& fixtureSentences()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid for the
    // rest of the program. Each sentence has its only full stop at the end, which sentenceRanges
    // relies on to find one range per sentence.
    static const QStringList sentences{
        QStringLiteral("The lamp was lit an hour before sunset, as it had been every evening for forty years."),
        QStringLiteral("Wind pressed against the glass and the old tower answered with a low, patient hum."),
        QStringLiteral("She counted the ships by their lights and wrote each one into the ledger by hand."),
        QStringLiteral("Nobody on the mainland remembered who had first carried the brass key across the water."),
        QStringLiteral("Below the gallery the sea turned from grey to silver and back again."),
        QStringLiteral("In the morning there was bread, strong tea and the long walk down the spiral stair."),
        QStringLiteral("Letters came once a month, wrapped in oilcloth and tied with a piece of tarred string."),
        QStringLiteral("The keeper read them twice, first quickly and then slowly, as if they might change."),
    };
    return sentences;
}

namespace {

// One paragraph before its place in the page is known; colour runs are therefore relative to its
// own text.
struct Draft {
    QString text;
    ReaderBlockRole role = ReaderBlockRole::body;
    QList<ReaderTextColorRun> runs;
    // Set for a paragraph that is displayed but gets no segment, only a skip record.
    bool silent = false;
};

QList<Draft> chapterDrafts(int chapter, int bodyCount, bool opening)
{
    QList<Draft> drafts;
    if (opening) {
        drafts << Draft{QStringLiteral("The Lighthouse Keeper"), ReaderBlockRole::title, {}, false};
        drafts << Draft{QStringLiteral("A story in short chapters"), ReaderBlockRole::subtitle, {}, false};
    }
    drafts << Draft{QStringLiteral("Chapter %1").arg(chapter + 1), ReaderBlockRole::heading, {}, false};
    for (int body = 0; body < bodyCount; ++body) {
        // Varies length, wording and colour between paragraphs. Chapter 0, body 1 gives seed 1:
        // three sentences, at indexes 1, 4 and 7, and coloured words because 1 % 4 is 1.
        const int seed = chapter * 7 + body;
        QStringList parts;
        const int count = 2 + seed % 3;
        // Steps of 3 through eight sentences do not repeat within the four parts a paragraph can
        // have.
        for (int part = 0; part < count; ++part)
            parts << fixtureSentences().at((seed + part * 3) % fixtureSentences().size());
        Draft draft{parts.join(u' '), ReaderBlockRole::body, {}, false};
        if (seed % 4 == 1) {
            // A red first word and a blue last word, as a book's own colours.
            const qsizetype firstSpace = draft.text.indexOf(u' ');
            draft.runs << ReaderTextColorRun{SourceRange{0, firstSpace}, ReaderTextColor{0.8, 0.1, 0.1, 1}};
            const qsizetype lastSpace = draft.text.lastIndexOf(u' ');
            // The length leaves out the closing full stop. For seed 1 the text ends in "change.",
            // so the run covers the six letters of "change"; the first run covers "Wind" as {0,
            // 4}.
            draft.runs << ReaderTextColorRun{SourceRange{lastSpace + 1, draft.text.size() - lastSpace - 2},
                                             ReaderTextColor{0.1, 0.2, 0.8, 1}};
        }
        drafts << draft;
        if (opening && body == 1)
            drafts << Draft{QStringLiteral("Supplies: oil for the lamp, spare wicks, two panes of glass."),
                            ReaderBlockRole::list,
                            {},
                            false};
        // The tags and asterisks are ordinary characters of the text and count towards its ranges,
        // so a view that interprets them would show something different.
        if (opening && body == 2)
            drafts << Draft{QStringLiteral("She wrote <b>Storm</b> in the margin and *underlined* it twice."),
                            ReaderBlockRole::body,
                            {},
                            false};
    }
    // The ornament comes last in the opening chapter, which puts a block without segments right
    // before a chapter boundary.
    if (opening)
        drafts << Draft{QStringLiteral("\u2726 \u2726 \u2726"), ReaderBlockRole::body, {}, true};
    return drafts;
}

// The sentences of a block's text, as ranges relative to the block.
QList<SourceRange> sentenceRanges(const QString& text)
{
    // Splits at a full stop followed by a space, and at the end of the text. "Ab. Cd." gives {0,
    // 3} and {4, 3}; a title without a full stop gives one range, and empty text gives none.
    QList<SourceRange> ranges;
    qint64 start = 0;
    for (qint64 index = 0; index < text.size(); ++index) {
        // The end test comes first, so the look at the following character never runs past the
        // text.
        const bool end = index + 1 == text.size() || (text.at(index) == u'.' && text.at(index + 1) == u' ');
        if (!end)
            continue;
        ranges << SourceRange{start, index + 1 - start};
        // Skips the full stop and the space after it, so the space belongs to neither sentence.
        start = index + 2;
    }
    return ranges;
}

} // namespace

FixtureBook makeFixtureBook(int blockCount)
{
    FixtureBook fixture;
    const QUuid documentID(QStringLiteral("5E1F0C2A-7B3D-4E8F-9A10-B2C3D4E5F607"));
    fixture.book = ActiveBook{documentID, QStringLiteral("The Lighthouse Keeper"), QStringLiteral("Mara Quill")};
    ReadingPlan& plan = fixture.plan;
    plan.documentID = documentID;
    auto presentation = std::make_shared<ReaderPresentation>();
    presentation->documentID = documentID;
    // Copied from the plan so that the two halves of the fixture carry the same versions.
    presentation->extractionVersion = plan.extractionVersion;
    presentation->planVersion = plan.planVersion;

    qint64 global = 0;
    int blocks = 0;
    // blockCount is a minimum, as chapters are never cut short. The opening chapter has 14 blocks
    // and later ones 10, so asking for 20 yields 24, and asking for 0 still yields 14.
    for (int chapter = 0; blocks < blockCount || chapter == 0; ++chapter) {
        const bool opening = chapter == 0;
        const QList<Draft> drafts = chapterDrafts(chapter, opening ? 8 : 9, opening);
        QStringList paragraphs;
        for (const Draft& draft : drafts)
            paragraphs << draft.text;
        SourcePage page;
        page.documentID = documentID;
        page.pageIndex = chapter;
        page.canonicalText = paragraphs.join(QStringLiteral("\n\n"));
        page.globalUTF16Range = {global, page.canonicalText.size()};
        // Page ranges are book-wide and leave one unit between pages, while block and segment
        // ranges restart at 0 on each page.
        global += page.canonicalText.size() + 1;
        plan.sourcePages << page;

        const qint64 chapterStart = plan.segments.size();
        qint64 location = 0;
        for (const Draft& draft : drafts) {
            ReaderBlock block;
            block.pageIndex = chapter;
            block.sourceRange = {location, draft.text.size()};
            block.id = readerBlockID(documentID, chapter, block.sourceRange);
            block.text = draft.text;
            block.role = draft.role;
            block.colorRuns = draft.runs;
            // Read before this block adds its segments, so it is the index the first of them will
            // get.
            block.startSegmentIndex = plan.segments.size();
            if (draft.silent) {
                SkippedSource skip;
                skip.documentID = documentID;
                skip.pageIndex = chapter;
                skip.sourceRange = block.sourceRange;
                skip.sourceText = draft.text;
                skip.reason = SkippedSourceReason::decorativeOrnament;
                skip.id = skippedSourceID(documentID, chapter, skip.sourceRange, skip.reason);
                plan.skips << skip;
            } else {
                for (const SourceRange& sentence : sentenceRanges(draft.text)) {
                    ReadingSegment segment;
                    segment.documentID = documentID;
                    segment.pageRange = {chapter, chapter};
                    // Sentence ranges are relative to the block, so the block's location is added
                    // to make them relative to the page.
                    segment.sourceRange = {location + sentence.location, sentence.length};
                    segment.id = readingSegmentID(documentID, chapter, segment.sourceRange);
                    segment.sourceText = draft.text.mid(sentence.location, sentence.length);
                    segment.spokenText = segment.sourceText;
                    // Titles count as headings; subtitles have no case of their own and become
                    // paragraphs.
                    segment.role = draft.role == ReaderBlockRole::heading || draft.role == ReaderBlockRole::title
                        ? ReadingStructuralRole::heading
                        : draft.role == ReaderBlockRole::list ? ReadingStructuralRole::listItem
                                                              : ReadingStructuralRole::paragraph;
                    segment.pause = PauseMetadata{0.1, 0.3};
                    plan.segments << segment;
                }
            }
            // Inclusive. The silent ornament adds nothing, so its end falls one below its start:
            // after the opening chapter's 28 segments it runs from 28 to 27, which marks it as
            // empty.
            block.endSegmentIndex = plan.segments.size() - 1;
            presentation->blocks << block;
            ++blocks;
            // The 2 matches the two line breaks used to join the page. The title is 21 units long,
            // so the subtitle starts at 23, and the heading after its 25 units starts at 50.
            location += draft.text.size() + 2;
        }
        ReaderChapter entry;
        entry.title = QStringLiteral("Chapter %1").arg(chapter + 1);
        entry.startSegmentIndex = chapterStart;
        entry.endSegmentIndex = plan.segments.size() - 1;
        entry.pageIndex = chapter;
        entry.origin = ReaderChapterOrigin::detectedHeading;
        // The lookup is valid because each chapter has a heading that produces a segment. In the
        // opening chapter the first segment is the book title, not the "Chapter 1" heading.
        entry.id = readerChapterID(documentID, entry.origin, plan.segments.at(chapterStart).id);
        presentation->chapters << entry;
    }
    fixture.presentation = std::move(presentation);
    return fixture;
}

} // namespace lumavoce
