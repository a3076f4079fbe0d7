/*
 * Gives each draft block its role on the page and picks the headings that can start chapters. Text
 * features say whether a block reads like a heading, and font metrics, measured against the
 * document's usual body size, say whether it looks like one. assignRoles settles the body size
 * first, then the title, then the other roles, and last the subtitles, which depend on the title.
 * headingChapterCandidates works afterwards on the finished blocks and needs blocks, drafts and
 * metrics to match one for one.
 */
#include "reader/builder/pdf_roles.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace lumavoce {

namespace {

using ReaderPresentationFactory::BlockChapterCandidate;
using ReaderPresentationFactory::ChapterCandidate;
using ReaderPresentationFactory::DraftBlock;

bool isNumber(char32_t scalar)
{
    const GeneralCategory category = generalCategory(scalar);
    return category == GeneralCategory::decimalNumber || category == GeneralCategory::letterNumber
        || category == GeneralCategory::otherNumber;
}

// Titlecase letters, single characters such as U+01C5, count as uppercase too.
bool isUppercaseLetter(char32_t scalar)
{
    const GeneralCategory category = generalCategory(scalar);
    return category == GeneralCategory::uppercaseLetter || category == GeneralCategory::titlecaseLetter;
}

// At least `count` characters; text of printable units below U+0300 has one character per unit,
// so the break iterator is needed only for other text.
bool hasAtLeastCharacters(const QString& text, qsizetype count)
{
    // A character takes at least one UTF-16 unit, so too few units settles the question without
    // counting.
    if (text.size() < count)
        return false;
    const bool simple = std::all_of(text.begin(), text.end(),
                                    [](QChar unit) { return unit.unicode() >= 0x20 && unit.unicode() < 0x300; });
    return simple || composedCharacterCount(text) >= count;
}

template<class Visit>
void forEachScalar(const QString& text, Visit visit)
{
    // A scalar above U+FFFF takes two units, so the step depends on the scalar just read.
    for (qsizetype index = 0; index < text.size();) {
        const char32_t scalar = scalarAt(text, index);
        visit(scalar);
        index += utf16Length(scalar);
    }
}

// The size tests of a heading: large enough, or a little larger and bold, or a capitalised
// heading of the plan at least body size.
bool hasHeadingSize(const DraftBlock& draft, const TextFeatures& features, const LayoutMetric& metric, double bodySize)
{
    // Stays 0, and so fails each test, when the block has no font size or the body size is 1 or
    // less. With a body of 10, size 14 passes alone, 11.5 needs 55% bold, and 10.5 passes only for
    // a heading of the plan with at least 85% capitals.
    double ratio = 0;
    if (metric.averageFontSize) {
        if (bodySize > 1)
            ratio = *metric.averageFontSize / bodySize;
        if (ratio >= 1.3 || (ratio >= 1.1 && metric.boldFraction >= 0.55))
            return true;
    }
    return draft.baseRole == ReadingStructuralRole::heading && features.uppercaseRatio >= 0.85 && ratio >= 1.02;
}

// Longer texts are never heading text.
constexpr qsizetype maximumHeadingUTF16Units = 200;

// The features of a text that may be heading text; nothing for a text too long to be one, whose
// features no rule then reads (a book's long paragraphs are most of its text).
std::optional<TextFeatures> headingCandidateFeatures(const QString& text)
{
    if (text.size() > maximumHeadingUTF16Units)
        return std::nullopt;
    return textFeatures(text);
}

QString withoutPathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // The name stays whole when it has no dot, when the dot belongs to a folder ("v1.2/book"), or
    // when it opens the file name (".notes"). "a/book.pdf" becomes "a/book".
    if (dot <= 0 || dot < slash || dot == slash + 1)
        return name;
    return name.left(dot);
}

} // namespace

// Lowercases the text, keeps runs of letters, marks and numbers, and joins them with single
// spaces: "Chapter 1: The Sea" gives "chapter 1 the sea". Two texts differing only in case,
// punctuation or spacing thus compare equal, which the keyword test and the match with the file
// name rely on.
QString normalizedWords(const QString& text)
{
    const QString lower = lowercased(text);
    QStringList pieces;
    QString piece;
    forEachScalar(lower, [&](char32_t scalar) {
        if (isLetterOrMark(scalar) || isNumber(scalar)) {
            // QString holds UTF-16, so a scalar beyond U+FFFF is put back as its surrogate pair.
            if (QChar::requiresSurrogates(scalar)) {
                piece += QChar(QChar::highSurrogate(scalar));
                piece += QChar(QChar::lowSurrogate(scalar));
            } else {
                piece += QChar(char16_t(scalar));
            }
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
    });
    // A text ending in a word has no separator after it to close the last piece.
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces.join(QLatin1Char(' '));
}

TextFeatures textFeatures(const QString& text)
{
    TextFeatures features;
    const QStringList words = splitAtWhitespace(text);
    features.wordCount = words.size();
    features.utf16Length = text.size();

    // Digits and punctuation are in neither count: "CHAPTER 12" has 7 uppercase of 7 letters, a
    // ratio of 1. A text without letters gets 0.
    qsizetype letters = 0;
    qsizetype uppercase = 0;
    forEachScalar(text, [&](char32_t scalar) {
        if (isLetterOrMark(scalar)) {
            ++letters;
            if (isUppercaseLetter(scalar))
                ++uppercase;
        }
    });
    features.uppercaseRatio = letters > 0 ? double(uppercase) / double(letters) : 0;

    qsizetype wordsWithLetters = 0;
    qsizetype capitalized = 0;
    // Words without a letter are left out, so "The Sea 12" scores 2 of 2. Only the first scalar of
    // a word is tested: one that opens with a quotation mark counts as a word but not as
    // capitalised.
    for (const QString& word : words) {
        bool hasLetter = false;
        forEachScalar(word, [&](char32_t scalar) { hasLetter = hasLetter || isLetterOrMark(scalar); });
        if (!hasLetter)
            continue;
        ++wordsWithLetters;
        if (isUppercaseLetter(scalarAt(word, 0)))
            ++capitalized;
    }
    features.capitalizedWordRatio = wordsWithLetters > 0 ? double(capitalized) / double(wordsWithLetters) : 0;

    if (!text.isEmpty()) {
        static const QString punctuation = QStringLiteral(".!?;\u2026");
        const QChar last = text.back();
        if (punctuation.contains(last)) {
            // Only a prepended mark could fold the last unit into an earlier character; below
            // U+0300 there is none.
            features.endsWithSentencePunctuation = text.size() == 1 || text[text.size() - 2].unicode() < 0x300
                || composedCharacterAt(text, text.size() - 1).length == 1;
        }
    }

    // A keyword ending in a space needs another word after it: "Part 2" matches, "Partly" and a
    // bare "Part" do not. The others also match as the start of longer text, such as "Introduction
    // to Logic".
    static const std::array<QString, 10> keywords = {QStringLiteral("chapter "), QStringLiteral("part "),
                                                     QStringLiteral("book "),    QStringLiteral("section "),
                                                     QStringLiteral("lesson "),  QStringLiteral("prologue"),
                                                     QStringLiteral("epilogue"), QStringLiteral("introduction"),
                                                     QStringLiteral("preface"),  QStringLiteral("contents")};
    // The keywords are short: the words of the text's opening decide, unless separators fill it.
    constexpr qsizetype opening = 64;
    QString normalized = normalizedWords(text.left(opening));
    // The longest keyword has 12 units, so 16 normalised units are enough to decide. Fewer from a
    // longer text means that the opening was mostly separators, such as a row of dots, and the
    // whole text is then read.
    if (text.size() > opening && normalized.size() < 16)
        normalized = normalizedWords(text);
    features.startsWithChapterKeyword = std::any_of(
        keywords.begin(), keywords.end(), [&](const QString& keyword) { return normalized.startsWith(keyword); });
    return features;
}

// Closing punctuation rules a text out unless it opens with a chapter keyword: "He left." is
// refused, "Chapter One." is accepted. A text without words is refused.
bool isHeadingText(const TextFeatures& features)
{
    return features.wordCount >= 1 && features.wordCount <= 18 && features.utf16Length <= maximumHeadingUTF16Units
        && (!features.endsWithSentencePunctuation || features.startsWithChapterKeyword);
}

bool isHeadingText(const QString& text)
{
    const std::optional<TextFeatures> features = headingCandidateFeatures(text);
    return features && isHeadingText(*features);
}

// The median font size of paragraphs of at least 40 characters, so that captions and a few large
// headings do not shift it. Without such a paragraph all measured blocks count, and without any
// size the answer is 12, so callers always get a number.
double bodyFontSize(const QList<DraftBlock>& drafts, const QList<LayoutMetric>& metrics)
{
    QList<double> sizes;
    const qsizetype count = std::min(drafts.size(), metrics.size());
    for (qsizetype index = 0; index < count; ++index) {
        if (drafts[index].baseRole == ReadingStructuralRole::paragraph && metrics[index].averageFontSize
            && hasAtLeastCharacters(drafts[index].text, 40))
            sizes.append(*metrics[index].averageFontSize);
    }
    if (sizes.isEmpty()) {
        for (qsizetype index = 0; index < count; ++index) {
            if (metrics[index].averageFontSize)
                sizes.append(*metrics[index].averageFontSize);
        }
    }
    if (sizes.isEmpty())
        return 12;
    std::sort(sizes.begin(), sizes.end());
    // For an even count this is the upper of the two middle values: 10, 10, 11, 18 gives 11.
    return sizes[sizes.size() / 2];
}

bool isHeadingMetric(const DraftBlock& draft, const LayoutMetric& metric, double bodySize)
{
    const std::optional<TextFeatures> features = headingCandidateFeatures(draft.text);
    return features && isHeadingText(*features) && hasHeadingSize(draft, *features, metric, bodySize);
}

// Tries three ways in turn: the best scored large text near the front, then a block whose words
// equal the file name, then an early heading in capitals. The later ways use no metrics, so a
// title can be found even when no sizes were measured.
std::optional<qsizetype> chooseTitleBlock(const QList<DraftBlock>& drafts, const QList<LayoutMetric>& metrics,
                                          const QString& displayName, qint64 titleSearchPageCount, double bodySize)
{
    // Kept at 1 or more so that the ratios below never divide by zero or a tiny size.
    const double m = bodySize > 1 ? bodySize : 1;
    std::optional<qsizetype> best;
    double bestScore = 0;
    const qsizetype count = std::min(drafts.size(), metrics.size());
    for (qsizetype index = 0; index < count; ++index) {
        const DraftBlock& draft = drafts[index];
        const LayoutMetric& metric = metrics[index];
        if (draft.pageIndex >= titleSearchPageCount
            || (draft.baseRole != ReadingStructuralRole::heading && draft.baseRole != ReadingStructuralRole::paragraph)
            || !isHeadingText(draft.text))
            continue;
        const double o = metric.averageFontSize ? *metric.averageFontSize / m : 0;
        const double t = metric.maximumFontSize ? *metric.maximumFontSize / m : 0;
        const double b = metric.boldFraction;
        const bool large = o >= 1.35 || t >= 1.55 || (o >= 1.2 && b >= 0.55);
        // On the first page any height will do, and the position may be unknown. On later pages
        // the block must be known to lie in the upper 48% of the page.
        const bool placed =
            metric.positionFromTop ? (draft.pageIndex == 0 || *metric.positionFromTop <= 0.48) : draft.pageIndex == 0;
        if (!large || !placed)
            continue;
        // Average size weighs most, and the small cost per index favours earlier blocks. With body
        // 10, average 20, maximum 24 and no bold, index 2 on the first page scores 1 + 6 + 2.4 -
        // 0.02 = 9.38; the same sizes at index 5 on the second page score 8.35. Equal scores keep
        // the earlier block.
        const double score = (draft.pageIndex == 0 ? 1 : 0) + 3 * o + t + b - 0.01 * double(index);
        if (!best || score > bestScore) {
            best = index;
            bestScore = score;
        }
    }
    if (best)
        return best;

    // "sea-tales.pdf" and a block "Sea Tales" both normalise to "sea tales". An empty name is
    // skipped, as it would match a block of punctuation alone. Neither base role nor heading shape
    // is tested here.
    const QString name = normalizedWords(withoutPathExtension(displayName));
    if (!name.isEmpty()) {
        for (qsizetype index = 0; index < std::min<qsizetype>(4, drafts.size()); ++index) {
            if (drafts[index].pageIndex == 0 && normalizedWords(drafts[index].text) == name)
                return index;
        }
    }
    // Last resort: a plan heading among the first three blocks, on the first page, with nearly all
    // capitals or most words capitalised.
    for (qsizetype index = 0; index < std::min<qsizetype>(3, drafts.size()); ++index) {
        const DraftBlock& draft = drafts[index];
        if (draft.pageIndex != 0 || draft.baseRole != ReadingStructuralRole::heading)
            continue;
        const TextFeatures features = textFeatures(draft.text);
        if (features.uppercaseRatio >= 0.85 || features.capitalizedWordRatio >= 0.7)
            return index;
    }
    return std::nullopt;
}

QList<ReaderBlockRole> assignRoles(const QList<DraftBlock>& drafts, const QList<LayoutMetric>& metrics,
                                   const QString& displayName, qint64 titleSearchPageCount)
{
    QList<ReaderBlockRole> roles;
    roles.reserve(drafts.size());
    // Metrics are matched to drafts by position, so lists of different lengths cannot be paired;
    // each block then keeps the role the plan gave it.
    if (drafts.size() != metrics.size()) {
        for (const DraftBlock& draft : drafts)
            roles.append(ReaderPresentationFactory::baseRole(draft.baseRole));
        return roles;
    }
    const double bodySize = bodyFontSize(drafts, metrics);
    const std::optional<qsizetype> title =
        chooseTitleBlock(drafts, metrics, displayName, titleSearchPageCount, bodySize);
    QList<bool> headingTexts;
    headingTexts.reserve(drafts.size());
    for (qsizetype index = 0; index < drafts.size(); ++index) {
        const DraftBlock& draft = drafts[index];
        const std::optional<TextFeatures> features = headingCandidateFeatures(draft.text);
        headingTexts.append(features && isHeadingText(*features));
        // The order of these tests matters. A list item stays a list even if the file name chose
        // it as title, and the title is set before the heading test because it need not read like
        // a heading. After that, a plan heading needs only heading text, while any other block
        // must also have heading size. `features` holds a value whenever the last entry of
        // headingTexts is true, so the last branch may read it.
        if (draft.baseRole == ReadingStructuralRole::listItem)
            roles.append(ReaderBlockRole::list);
        else if (title && *title == index)
            roles.append(ReaderBlockRole::title);
        else if (!headingTexts.last())
            roles.append(ReaderBlockRole::body);
        else if (draft.baseRole == ReadingStructuralRole::heading)
            roles.append(ReaderBlockRole::heading);
        else
            roles.append(hasHeadingSize(draft, *features, metrics[index], bodySize) ? ReaderBlockRole::heading
                                                                                    : ReaderBlockRole::body);
    }

    // Runs after all roles are set, since it replaces the heading or body role of blocks following
    // the title. At most two can become subtitles, and the first that fails ends the run, so they
    // adjoin the title.
    if (title) {
        const DraftBlock& titleDraft = drafts[*title];
        const std::optional<double> titleSize = metrics[*title].averageFontSize;
        for (qsizetype index = *title + 1; index < std::min<qsizetype>(*title + 3, drafts.size()); ++index) {
            const DraftBlock& draft = drafts[index];
            const LayoutMetric& metric = metrics[index];
            // The block must be measurably smaller than the title yet stand out from body text.
            // With a title of 24 and a body of 10, size 14 qualifies: it is below 23.04 and at
            // least 10.5. At size 10 it would need to be 45% italic or a heading of the plan.
            const bool subtitle = draft.pageIndex == titleDraft.pageIndex && roles[index] != ReaderBlockRole::list
                && headingTexts[index] && titleSize && metric.averageFontSize
                && *metric.averageFontSize < 0.96 * *titleSize
                && (metric.italicFraction >= 0.45 || *metric.averageFontSize >= 1.05 * bodySize
                    || draft.baseRole == ReadingStructuralRole::heading);
            if (!subtitle)
                break;
            roles[index] = ReaderBlockRole::subtitle;
        }
    }
    return roles;
}

QList<ChapterCandidate> headingChapterCandidates(const QList<ReaderBlock>& blocks, const QList<DraftBlock>& drafts,
                                                 const QList<LayoutMetric>& metrics)
{
    if (blocks.size() != drafts.size() || drafts.size() != metrics.size())
        return {};
    const double bodySize = bodyFontSize(drafts, metrics);
    QList<BlockChapterCandidate> pairs;
    for (qsizetype index = 0; index < blocks.size(); ++index) {
        // Stricter than the role alone: assignRoles makes a plan heading a heading whatever its
        // size, but a chapter start must also pass the size tests.
        if (blocks[index].role != ReaderBlockRole::heading || !isHeadingMetric(drafts[index], metrics[index], bodySize))
            continue;
        pairs.append(
            {index, {blocks[index].text, blocks[index].startSegmentIndex, ReaderChapterOrigin::detectedHeading}});
    }
    // The title joins only when real headings were found, and only if it starts at segment 0,
    // giving the text before the first heading a chapter of its own. The search stops at the first
    // title block, whether or not it was added.
    if (!pairs.isEmpty()) {
        for (qsizetype index = 0; index < blocks.size(); ++index) {
            if (blocks[index].role != ReaderBlockRole::title)
                continue;
            if (blocks[index].startSegmentIndex == 0)
                pairs.append({index, {blocks[index].text, 0, ReaderChapterOrigin::detectedHeading}});
            break;
        }
    }
    QList<ChapterCandidate> merged = ReaderPresentationFactory::mergeChapterCandidates(std::move(pairs), blocks);
    // A single chapter would not divide the book, so fewer than two candidates count as none.
    if (merged.size() < 2)
        merged.clear();
    return merged;
}

} // namespace lumavoce
