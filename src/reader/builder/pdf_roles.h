#pragma once

// Which PDF blocks are the title, subtitles and headings, decided from the plan's structural
// roles, the text's shape and each block's typography against the body text size; and chapters
// from the headings found. Pure functions of the drafts and their metrics.

#include "reader/builder/pdf_layout.h"
#include "reader/presentation/reader_presentation.h"
#include "reader/presentation/reader_presentation_factory.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

struct TextFeatures {
    qsizetype wordCount = 0; // pieces between white space
    qsizetype utf16Length = 0;
    double uppercaseRatio = 0;       // upper-case letters per letter (scalars)
    double capitalizedWordRatio = 0; // words with a letter that begin with an upper-case letter
    bool endsWithSentencePunctuation = false;
    bool startsWithChapterKeyword = false;

    bool operator==(const TextFeatures&) const = default;
};

// Lower-cased, cut at everything that is neither a letter nor a number, joined with one space.
QString normalizedWords(const QString& text);
TextFeatures textFeatures(const QString& text);
// 1 to 18 words, at most 200 units, and no closing sentence punctuation unless it opens with a
// chapter word ("Chapter 3." can be a heading, "The end." cannot).
bool isHeadingText(const TextFeatures& features);
bool isHeadingText(const QString& text);

// The upper median of the averages of long paragraphs, else of all averages, else 12.
double bodyFontSize(const QList<ReaderPresentationFactory::DraftBlock>& drafts, const QList<LayoutMetric>& metrics);

bool isHeadingMetric(const ReaderPresentationFactory::DraftBlock& draft, const LayoutMetric& metric, double bodySize);

// By type size near the top of the first pages, else the line that spells the file's name, else
// a capitalised opening heading.
std::optional<qsizetype> chooseTitleBlock(const QList<ReaderPresentationFactory::DraftBlock>& drafts,
                                          const QList<LayoutMetric>& metrics, const QString& displayName,
                                          qint64 titleSearchPageCount, double bodySize);

QList<ReaderBlockRole> assignRoles(const QList<ReaderPresentationFactory::DraftBlock>& drafts,
                                   const QList<LayoutMetric>& metrics, const QString& displayName,
                                   qint64 titleSearchPageCount);

// Chapters from the headings that stand out by size; none unless at least two remain.
QList<ReaderPresentationFactory::ChapterCandidate> headingChapterCandidates(
    const QList<ReaderBlock>& blocks, const QList<ReaderPresentationFactory::DraftBlock>& drafts,
    const QList<LayoutMetric>& metrics);

} // namespace lumavoce
