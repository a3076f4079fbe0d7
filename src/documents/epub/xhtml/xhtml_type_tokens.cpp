/*
 * Splits an attribute value at white space into lower-case tokens, keeping first-seen order and
 * dropping repeats: "Note note BODY" gives "note", "body".
 */
#include "documents/epub/xhtml/xhtml_type_tokens.h"

#include "platform/text/whitespace.h"

namespace lumavoce::xhtml {

TypeTokens TypeTokens::of(const std::optional<QString>& value)
{
    TypeTokens tokens;
    if (!value)
        return tokens;
    for (const QString& piece : splitAtWhitespace(*value)) {
        QString token = piece.toLower();
        if (!tokens.m_tokens.contains(token))
            tokens.m_tokens.append(std::move(token));
    }
    return tokens;
}

} // namespace lumavoce::xhtml
