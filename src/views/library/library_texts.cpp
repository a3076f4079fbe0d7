#include "views/library/library_texts.h"

#include "foundation/localized_text.h"

namespace lumavoce {

LibraryEmptyState libraryEmptyState(const QString& query, DesktopLibraryCategory category)
{
    LibraryEmptyState state;
    state.symbol = symbolName(category);
    if (!query.isEmpty()) {
        state.title = localizedAppString(QStringLiteral("No matching books"));
        state.description = localizedAppString(QStringLiteral("Try another title or author."));
        return state;
    }
    switch (category) {
    case DesktopLibraryCategory::all:
        state.title = QStringLiteral("Your library is empty");
        break;
    case DesktopLibraryCategory::epubs:
        state.title = QStringLiteral("No EPUBs yet");
        break;
    case DesktopLibraryCategory::pdfs:
        state.title = QStringLiteral("No PDFs yet");
        break;
    case DesktopLibraryCategory::finished:
        state.title = QStringLiteral("No finished books yet");
        break;
    }
    state.title = localizedAppString(state.title);
    state.description =
        localizedAppString(category == DesktopLibraryCategory::finished
                               ? QStringLiteral("Books you finish listening to will appear here.")
                               : QStringLiteral("Import PDF or EPUB files, or drop them into your library."));
    return state;
}

QString libraryBookCountText(qsizetype count)
{
    const QString format = localizedAppString(count == 1 ? QStringLiteral("%lld book") : QStringLiteral("%lld books"));
    return formatAppString(format, {qint64(count)});
}

QString libraryImportProgressText(const std::optional<DocumentImportProgress>& progress)
{
    if (!progress)
        return localizedAppString(QStringLiteral("Opening your files…"));
    return formatAppString(localizedAppString(QStringLiteral("Adding files · %lld of %lld")),
                           {progress->completed, progress->total});
}

QString librarySortOrderName(LibrarySortOrder order)
{
    switch (order) {
    case LibrarySortOrder::recent:
        return localizedAppString(QStringLiteral("Recently opened"));
    case LibrarySortOrder::title:
        return localizedAppString(QStringLiteral("Title"));
    case LibrarySortOrder::added:
        return localizedAppString(QStringLiteral("Recently added"));
    case LibrarySortOrder::manual:
        return localizedAppString(QStringLiteral("My Order"));
    }
    return {};
}

} // namespace lumavoce
