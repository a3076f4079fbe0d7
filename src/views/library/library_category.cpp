#include "views/library/library_category.h"

#include "library/model/document_record.h"

namespace lumavoce {

QList<DesktopLibraryCategory> allLibraryCategories()
{
    return {DesktopLibraryCategory::all, DesktopLibraryCategory::epubs, DesktopLibraryCategory::pdfs,
            DesktopLibraryCategory::finished};
}

QString rawValue(DesktopLibraryCategory category)
{
    switch (category) {
    case DesktopLibraryCategory::all:
        return QStringLiteral("all");
    case DesktopLibraryCategory::epubs:
        return QStringLiteral("epubs");
    case DesktopLibraryCategory::pdfs:
        return QStringLiteral("pdfs");
    case DesktopLibraryCategory::finished:
        return QStringLiteral("finished");
    }
    return {};
}

std::optional<DesktopLibraryCategory> libraryCategory(const QString& value)
{
    for (const DesktopLibraryCategory category : allLibraryCategories())
        if (rawValue(category) == value)
            return category;
    return std::nullopt;
}

QString titleKey(DesktopLibraryCategory category)
{
    switch (category) {
    case DesktopLibraryCategory::all:
        return QStringLiteral("All books");
    case DesktopLibraryCategory::epubs:
        return QStringLiteral("EPUBs");
    case DesktopLibraryCategory::pdfs:
        return QStringLiteral("PDFs");
    case DesktopLibraryCategory::finished:
        return QStringLiteral("Finished");
    }
    return {};
}

QString symbolName(DesktopLibraryCategory category)
{
    switch (category) {
    case DesktopLibraryCategory::all:
        return QStringLiteral("books");
    case DesktopLibraryCategory::epubs:
        return QStringLiteral("book-closed");
    case DesktopLibraryCategory::pdfs:
        return QStringLiteral("page-text");
    case DesktopLibraryCategory::finished:
        return QStringLiteral("checkmark-circle");
    }
    return {};
}

bool categoryIncludes(DesktopLibraryCategory category, const DocumentRecord& record)
{
    switch (category) {
    case DesktopLibraryCategory::all:
        return true;
    case DesktopLibraryCategory::epubs:
        return record.filePath().toLower().endsWith(QLatin1String(".epub"));
    case DesktopLibraryCategory::pdfs:
        return record.filePath().toLower().endsWith(QLatin1String(".pdf"));
    case DesktopLibraryCategory::finished:
        return record.completed();
    }
    return false;
}

} // namespace lumavoce
