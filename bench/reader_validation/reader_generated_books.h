#pragma once

// Books made in memory for the reader benchmarks: prose pages planned by the real planner.

#include "documents/extracted_document.h"
#include "planning/builder/reading_planner.h"

#include <QUuid>

namespace lumavoce::bench {

// `pages` pages of `paragraphs` paragraphs of `sentences` sentences each, paragraphs separated
// by blank lines. A long sentence is over half the segment limit, so each is a segment of its own.
inline ExtractedDocument proseDocument(int pages, int paragraphs, int sentences, const QString& extension,
                                       bool longSentences = false)
{
    ExtractedDocument document;
    document.document.id = QUuid::createUuid();
    document.document.localURL = QUrl::fromLocalFile(document.document.id.toString(QUuid::WithoutBraces) + extension);
    for (int p = 0; p < pages; ++p) {
        QString text;
        for (int paragraph = 0; paragraph < paragraphs; ++paragraph) {
            if (paragraph > 0)
                text += QStringLiteral("\n\n");
            for (int sentence = 0; sentence < sentences; ++sentence) {
                if (sentence > 0)
                    text += QLatin1Char(' ');
                text += QStringLiteral("Sentence %1 of paragraph %2 tells how the keeper tended the light")
                            .arg(sentence + 1)
                            .arg(paragraph + 1);
                if (longSentences)
                    text += QStringLiteral(", how he climbed the narrow stairs every evening at dusk, trimmed the "
                                           "wick, polished the great lens until it shone, and watched the fishing "
                                           "boats come home past the reef while his daughter counted them aloud");
                text += QLatin1Char('.');
            }
        }
        SourcePage page;
        page.documentID = document.document.id;
        page.pageIndex = p;
        if (!document.canonicalText.isEmpty())
            document.canonicalText += pageSeparator;
        page.globalUTF16Range = SourceRange{document.canonicalText.size(), text.size()};
        page.canonicalText = text;
        document.canonicalText += text;
        document.pages.append(page);
    }
    return document;
}

inline ReadingPlan plannedProse(int pages, int paragraphs, int sentences, const QString& extension,
                                bool longSentences = false)
{
    auto plan = ReadingPlanner{}.makePlan(proseDocument(pages, paragraphs, sentences, extension, longSentences));
    if (!plan)
        qFatal("planning failed: %s", qPrintable(plan.error().message()));
    return std::move(*plan);
}

} // namespace lumavoce::bench
