#pragma once

// The lower-case tokens of a type-like attribute ("epub:type", "role", "rel"), each once, in the
// order written. An element carries a few at most, and the reader asks about them for nearly
// every element of a book, so a short list stands in for a hash set, which costs a large
// allocation for even one token.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lumavoce::xhtml {

class TypeTokens {
public:
    // The tokens of an attribute value split at white space; none for no value.
    static TypeTokens of(const std::optional<QString>& value);

    bool contains(QStringView token) const { return m_tokens.contains(token); }
    bool isEmpty() const { return m_tokens.isEmpty(); }
    QStringList::const_iterator begin() const { return m_tokens.cbegin(); }
    QStringList::const_iterator end() const { return m_tokens.cend(); }

private:
    QStringList m_tokens;
};

} // namespace lumavoce::xhtml
