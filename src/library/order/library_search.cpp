/*
 * Tests records against a library search text. A LibrarySearch holds the text and the locale name,
 * and matches() tries the title before it cleans and tries the author.
 */
#include "library/order/library_search.h"

#include "library/model/document_record.h"
#include "platform/text/control_characters.h"
#include "platform/text/text_search.h"
#include "platform/text/whitespace.h"

#include <QLocale>

namespace lumavoce {

namespace {

// The user's locale for the folding rules; the root rules for the "C" locale.
QString searchLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QString() : locale.bcp47Name();
}

bool contains(const QString& text, const QString& searchText, const QString& locale)
{
    return findInsensitive(text, searchText, 0, locale).has_value();
}

} // namespace

std::optional<QString> cleanedAuthorText(const QString& author)
{
    // The length counts before white space is collapsed, and an author over the limit is refused,
    // not cut. With "A \t B" the tab passes as white space and the result is "A B".
    if (author.size() > maximumSearchableAuthorUTF16Units || containsNonWhitespaceControlCharacter(author))
        return std::nullopt;
    return splitAtWhitespace(author).join(u' ');
}

QString librarySearchText(const QString& query)
{
    return trimmedText(query);
}

bool libraryRecordMatches(const DocumentRecord& record, const QString& searchText)
{
    // Looks the locale up on each call; for a loop over records, keep one LibrarySearch instead.
    return LibrarySearch(searchText).matches(record);
}

LibrarySearch::LibrarySearch(QString searchText)
    : m_searchText(std::move(searchText))
    , m_locale(searchLocale())
{
}

bool LibrarySearch::matches(const DocumentRecord& record) const
{
    if (contains(record.displayName(), m_searchText, m_locale))
        return true;
    if (!record.author())
        return false;
    const std::optional<QString> author = cleanedAuthorText(*record.author());
    // An author of white space alone cleans to an empty text, which counts as no match.
    return author && !author->isEmpty() && contains(*author, m_searchText, m_locale);
}

} // namespace lumavoce
