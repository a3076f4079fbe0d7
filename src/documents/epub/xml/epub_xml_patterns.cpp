/*
 * Compiles the gate's patterns on first use and hands out references that last as long as the
 * program. Both routes of the gate match with these objects, so an edit here reaches both at once.
 * The byte route also relies on the shape of some patterns and has to change along with them.
 */
#include "documents/epub/xml/epub_xml_patterns.h"

namespace lumavoce::epub_xml {

namespace {

// The greedy [^>]* captures the last quoted encoding= ahead of the first '>'. An empty name does
// not match.
const char* const encodingDeclarationPattern = R"(<\?xml[^>]*\bencoding\s*=\s*['"]([^'"]+)['"])";
const char* const entityPattern = R"(<!\s*ENTITY\b)";
const char* const doctypePattern = R"(<!\s*DOCTYPE\b)";
// The quoted identifiers exclude '<', '>' and brackets, so an internal subset cannot match and the
// sole '>' comes last; allowedDoctypeLength depends on that.
const char* const allowedDoctypePattern =
    R"(<!DOCTYPE\s+(?:ncx|html)\b(?:\s+(?:PUBLIC\s+(?:"[^"<>\[\]]{1,2048}"|'[^'<>\[\]]{1,2048}')\s+)"
    R"((?:"[^"<>\[\]]{1,2048}"|'[^'<>\[\]]{1,2048}')|SYSTEM\s+(?:"[^"<>\[\]]{1,2048}"|'[^'<>\[\]]{1,2048}')))?\s*>)";
const char* const encodingRewritePattern = R"((<\?xml\b[^?]*\bencoding\s*=\s*)("[^"]*"|'[^']*'))";

RegularExpression compile(const char* pattern)
{
    // Every pattern here is fixed and compiles; a compiled expression may be shared by threads.
    auto made = makeRegularExpression(QString::fromUtf8(pattern), RegularExpressionOption::caseInsensitive);
    Q_ASSERT(made);
    return *made;
}

} // namespace

const RegularExpression& encodingDeclaration()
{
    static const RegularExpression expression = compile(encodingDeclarationPattern);
    return expression;
}

const RegularExpression& entityDeclaration()
{
    static const RegularExpression expression = compile(entityPattern);
    return expression;
}

const RegularExpression& doctypeDeclaration()
{
    static const RegularExpression expression = compile(doctypePattern);
    return expression;
}

const RegularExpression& allowedDoctypeDeclaration()
{
    static const RegularExpression expression = compile(allowedDoctypePattern);
    return expression;
}

const RegularExpression& encodingToRewrite()
{
    static const RegularExpression expression = compile(encodingRewritePattern);
    return expression;
}

QString rewrittenEncoding()
{
    // Keeps group 1 and replaces the quoted name: encoding='utf-8' becomes encoding="UTF-8".
    return QStringLiteral("$1\"UTF-8\"");
}

// A bare UTF-16 or UTF-32 fits either byte order, but a suffix must agree: UTF-16LE is refused for
// utf16BigEndian.
bool isAllowedEncodingName(EPUBXMLEncoding encoding, const QString& name)
{
    switch (encoding) {
    case EPUBXMLEncoding::utf8:
        return name == QLatin1String("UTF-8") || name == QLatin1String("UTF8");
    case EPUBXMLEncoding::utf16LittleEndian:
        return name == QLatin1String("UTF-16") || name == QLatin1String("UTF-16LE");
    case EPUBXMLEncoding::utf16BigEndian:
        return name == QLatin1String("UTF-16") || name == QLatin1String("UTF-16BE");
    case EPUBXMLEncoding::utf32LittleEndian:
        return name == QLatin1String("UTF-32") || name == QLatin1String("UTF-32LE");
    case EPUBXMLEncoding::utf32BigEndian:
        return name == QLatin1String("UTF-32") || name == QLatin1String("UTF-32BE");
    }
    return false;
}

} // namespace lumavoce::epub_xml
