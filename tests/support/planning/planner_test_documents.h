#pragma once

// Extracted documents made in code for the plan builder's tests.

#include "documents/extracted_document.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace lumavoce::testing {

inline const QUuid plannerTestDocumentID{"{4f1b2c3d-5e6f-4a7b-8c9d-0e1f2a3b4c5d}"};

// A page of the test document with the given text.
inline SourcePage plannerTestPage(qint64 pageIndex, const QString& text)
{
    SourcePage page;
    page.documentID = plannerTestDocumentID;
    page.pageIndex = pageIndex;
    page.canonicalText = text;
    return page;
}

// The document of the pages (in the given order), as a PDF or an EPUB by its file name; each
// page's global range and the joined text follow the pages sorted by index.
inline ExtractedDocument plannerTestDocument(QList<SourcePage> pages, const QString& extension = u"pdf"_qs)
{
    ExtractedDocument document;
    document.document.id = plannerTestDocumentID;
    document.document.displayName = u"Test"_qs;
    document.document.localURL = QUrl::fromLocalFile(
        u"/documents/"_qs + plannerTestDocumentID.toString(QUuid::WithoutBraces) + u"."_qs + extension);
    QList<SourcePage*> ordered;
    for (SourcePage& page : pages)
        ordered.append(&page);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SourcePage* a, const SourcePage* b) { return a->pageIndex < b->pageIndex; });
    for (SourcePage* page : ordered) {
        if (!document.canonicalText.isEmpty() || page != ordered.front())
            document.canonicalText.append(pageSeparator);
        page->globalUTF16Range = SourceRange{document.canonicalText.size(), page->canonicalText.size()};
        document.canonicalText.append(page->canonicalText);
    }
    document.pages = pages;
    return document;
}

inline ExtractedDocument plannerTestDocument(const QStringList& pageTexts, const QString& extension = u"pdf"_qs)
{
    QList<SourcePage> pages;
    for (qsizetype i = 0; i < pageTexts.size(); ++i)
        pages.append(plannerTestPage(i, pageTexts.at(i)));
    return plannerTestDocument(pages, extension);
}

} // namespace lumavoce::testing
