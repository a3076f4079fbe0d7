#pragma once

// Which books a library search shows: a title or a cleaned author that contains the query,
// ignoring case, diacritics and width in the user's locale.

#include <QString>

#include <optional>

namespace lumavoce {

class DocumentRecord;

inline constexpr qsizetype maximumSearchableAuthorUTF16Units = 2048;

// An author as the library shows and searches it: at most 2048 UTF-16 units, no control or
// format character but white space, split at white space and joined with single spaces.
// Nothing for an author that breaks a rule (the book cards then show no author either).
std::optional<QString> cleanedAuthorText(const QString& author);

// The search text of a query: without leading and trailing white space.
QString librarySearchText(const QString& query);

// Whether the record matches a non-empty search text (see librarySearchText): through its title
// as it stands, else through its cleaned author.
bool libraryRecordMatches(const DocumentRecord& record, const QString& searchText);

// The same test for many records, with the user's locale looked up once.
class LibrarySearch {
public:
    explicit LibrarySearch(QString searchText);
    bool matches(const DocumentRecord& record) const;

private:
    QString m_searchText;
    QString m_locale;
};

} // namespace lumavoce
