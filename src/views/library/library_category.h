#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

class DocumentRecord;

// The shelves of the sidebar's "Library" section, in this order.
enum class DesktopLibraryCategory { all, epubs, pdfs, finished };

QList<DesktopLibraryCategory> allLibraryCategories();
QString rawValue(DesktopLibraryCategory category);
std::optional<DesktopLibraryCategory> libraryCategory(const QString& rawValue);
// The title's text key ("All books", "EPUBs", "PDFs", "Finished").
QString titleKey(DesktopLibraryCategory category);
// The symbol's name (see views/view_symbols.h).
QString symbolName(DesktopLibraryCategory category);
bool categoryIncludes(DesktopLibraryCategory category, const DocumentRecord& record);

// What the sidebar has selected: a category, or the "Now listening" row.
struct DesktopLibraryDestination {
    enum class Kind { category, currentBook };
    Kind kind = Kind::category;
    DesktopLibraryCategory category = DesktopLibraryCategory::all;

    static DesktopLibraryDestination of(DesktopLibraryCategory category) { return {Kind::category, category}; }
    static DesktopLibraryDestination currentBook() { return {Kind::currentBook, DesktopLibraryCategory::all}; }
    bool operator==(const DesktopLibraryDestination& other) const
    {
        return kind == other.kind && (kind == Kind::currentBook || category == other.category);
    }
};

} // namespace lumavoce
