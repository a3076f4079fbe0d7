#pragma once

// The declarations the XML gate looks for, as case-insensitive ICU patterns, and the encoding
// names a declaration may give. Shared by the gate's route over decoded text and its byte-level
// route for UTF-8, which must answer alike.

#include "documents/epub/xml/epub_safe_xml.h"
#include "platform/text/regular_expression.h"

#include <QString>

namespace lumavoce::epub_xml {

// The encoding declaration; group 1 is the name.
const RegularExpression& encodingDeclaration();
// Any entity declaration, any document type declaration.
const RegularExpression& entityDeclaration();
const RegularExpression& doctypeDeclaration();
// The one document type declaration that is removed rather than refused.
const RegularExpression& allowedDoctypeDeclaration();
// An encoding declaration to rewrite with `rewrittenEncoding()` once the text is given as UTF-8.
const RegularExpression& encodingToRewrite();
QString rewrittenEncoding();

// Declarations are compared this many UTF-16 units into the text.
inline constexpr qsizetype encodingDeclarationWindow = 1024;

// True when a declaration naming `name` (upper case) agrees with the detected encoding.
bool isAllowedEncodingName(EPUBXMLEncoding encoding, const QString& name);

} // namespace lumavoce::epub_xml
