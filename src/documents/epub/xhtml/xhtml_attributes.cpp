/*
 * Looks up attributes in a list of name and value pairs and splits values into lower-case token
 * sets. Where a name occurs twice, the first in document order wins, and an absent value gives no
 * tokens.
 */
#include "documents/epub/xhtml/xhtml_attributes.h"

#include "platform/text/whitespace.h"

namespace lumavoce::xhtml {

std::optional<QString> attributeValue(const XHTMLAttributes& attributes, const QString& name)
{
    const QString wanted = name.toLower();
    for (const auto& [key, value] : attributes) {
        if (key.toLower() == wanted)
            return value;
    }
    // A prefixed name is the second choice: "href" finds "xlink:href" only when no plain "href"
    // exists.
    const QString suffix = u':' + wanted;
    for (const auto& [key, value] : attributes) {
        if (key.toLower().endsWith(suffix))
            return value;
    }
    return std::nullopt;
}

std::optional<QString> exactAttributeValue(const XHTMLAttributes& attributes, const QString& key)
{
    for (const auto& [name, value] : attributes) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

QSet<QString> attributeTokens(const std::optional<QString>& value)
{
    QSet<QString> tokens;
    if (!value)
        return tokens;
    for (const QString& piece : splitAtWhitespace(*value))
        tokens.insert(piece.toLower());
    return tokens;
}

} // namespace lumavoce::xhtml
