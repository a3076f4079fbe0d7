/*
 * Turns the bytes of an XML document into a parser or refuses them, and holds the limits and name
 * matching used while parsing. makeSafeXMLParser detects the encoding, puts UTF-8 data to a
 * byte-level gate, and takes the route over decoded text for other encodings and for what the gate
 * leaves undecided. That route refuses entity declarations and cuts out a single allowed doctype
 * before parsing. During the parse, EPUBXMLBudget counts depth, elements and text, and aborts the
 * parser when a limit is passed.
 */
#include "documents/epub/xml/epub_safe_xml.h"

#include "documents/epub/xml/epub_utf8_xml_gate.h"
#include "documents/epub/xml/epub_xml_patterns.h"
#include "platform/text/whitespace.h"

#include <QStringDecoder>

#include <algorithm>

namespace lumavoce {

namespace {

using namespace epub_xml;

bool startsWith(const QByteArray& data, std::initializer_list<unsigned char> bytes)
{
    if (data.size() < qsizetype(bytes.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char byte : bytes) {
        // char may be signed; without the cast, 0xFE would read as -2 and not match.
        if (static_cast<unsigned char>(data[i++]) != byte)
            return false;
    }
    return true;
}

QStringConverter::Encoding converterEncoding(EPUBXMLEncoding encoding)
{
    switch (encoding) {
    case EPUBXMLEncoding::utf8:
        return QStringConverter::Utf8;
    case EPUBXMLEncoding::utf16LittleEndian:
        return QStringConverter::Utf16LE;
    case EPUBXMLEncoding::utf16BigEndian:
        return QStringConverter::Utf16BE;
    case EPUBXMLEncoding::utf32LittleEndian:
        return QStringConverter::Utf32LE;
    case EPUBXMLEncoding::utf32BigEndian:
        return QStringConverter::Utf32BE;
    }
    return QStringConverter::Utf8;
}

// Qt's UTF-32 decoder reports no error for code points above U+10FFFF or in the surrogate
// range: it folds them into other characters (0x04010000 becomes U+10000). Decoded here
// strictly instead; a leading byte-order mark is dropped as the other decoders drop it.
std::optional<QString> strictlyDecodedUTF32(const QByteArray& data, bool bigEndian)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    QString text;
    text.reserve(data.size() / 4);
    // Would leave out an incomplete last unit, but the caller has already refused any length that
    // is not a multiple of four.
    for (qsizetype at = 0; at + 4 <= data.size(); at += 4) {
        const char32_t scalar = bigEndian ? (char32_t(bytes[at]) << 24) | (char32_t(bytes[at + 1]) << 16)
                | (char32_t(bytes[at + 2]) << 8) | char32_t(bytes[at + 3])
                                          : (char32_t(bytes[at + 3]) << 24) | (char32_t(bytes[at + 2]) << 16)
                | (char32_t(bytes[at + 1]) << 8) | char32_t(bytes[at]);
        if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
            return std::nullopt;
        if (at == 0 && scalar == 0xFEFF)
            continue;
        // A scalar above U+FFFF takes two units: U+1F600 becomes D83D DE00.
        if (QChar::requiresSurrogates(scalar)) {
            text.append(QChar(QChar::highSurrogate(scalar)));
            text.append(QChar(QChar::lowSurrogate(scalar)));
        } else {
            text.append(QChar(char16_t(scalar)));
        }
    }
    return text;
}

qsizetype codeUnitBytes(EPUBXMLEncoding encoding)
{
    switch (encoding) {
    case EPUBXMLEncoding::utf8:
        return 1;
    case EPUBXMLEncoding::utf16LittleEndian:
    case EPUBXMLEncoding::utf16BigEndian:
        return 2;
    case EPUBXMLEncoding::utf32LittleEndian:
    case EPUBXMLEncoding::utf32BigEndian:
        return 4;
    }
    return 1;
}

// The parser is given the document as UTF-8: the encoding declaration now says so.
std::optional<XMLParser> reencodedParser(const QString& text)
{
    const std::optional<QString> rewritten = encodingToRewrite().replacingAllMatches(text, rewrittenEncoding());
    // A lone surrogate has no UTF-8 form, and toUtf8 would put a substitute character in its
    // place, so such text is refused.
    if (!rewritten || !QStringView(*rewritten).isValidUtf16())
        return std::nullopt;
    return XMLParser(rewritten->toUtf8(), XMLParser::Encoding::utf8);
}

} // namespace

EPUBXMLEncoding detectedXMLEncoding(const QByteArray& data)
{
    // The four-byte signatures come first, because the UTF-32 little-endian mark FF FE 00 00
    // begins with the UTF-16 mark FF FE.
    if (data.size() >= 4) {
        if (startsWith(data, {0x00, 0x00, 0xFE, 0xFF}))
            return EPUBXMLEncoding::utf32BigEndian;
        if (startsWith(data, {0xFF, 0xFE, 0x00, 0x00}))
            return EPUBXMLEncoding::utf32LittleEndian;
        // Without a byte-order mark, the zero bytes around a leading "<" (0x3C) give the unit size
        // and byte order away.
        if (startsWith(data, {0x00, 0x00, 0x00, 0x3C}))
            return EPUBXMLEncoding::utf32BigEndian;
        if (startsWith(data, {0x3C, 0x00, 0x00, 0x00}))
            return EPUBXMLEncoding::utf32LittleEndian;
    }
    if (data.size() < 2)
        return EPUBXMLEncoding::utf8;
    if (startsWith(data, {0xFE, 0xFF}))
        return EPUBXMLEncoding::utf16BigEndian;
    if (startsWith(data, {0xFF, 0xFE}))
        return EPUBXMLEncoding::utf16LittleEndian;
    // UTF-16 without a mark is recognised by "<?", each character with a zero byte beside it.
    // startsWith checks the length, so two or three bytes of data do no harm here.
    if (startsWith(data, {0x3C, 0x00, 0x3F, 0x00}))
        return EPUBXMLEncoding::utf16LittleEndian;
    if (startsWith(data, {0x00, 0x3C, 0x00, 0x3F}))
        return EPUBXMLEncoding::utf16BigEndian;
    return EPUBXMLEncoding::utf8;
}

std::optional<QString> decodeXMLDocumentText(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    const EPUBXMLEncoding encoding = detectedXMLEncoding(data);
    // A cut-off last unit refuses the document: 7 bytes of UTF-16 leave a remainder of 1.
    if (data.size() % codeUnitBytes(encoding) != 0)
        return std::nullopt;
    QString text;
    if (encoding == EPUBXMLEncoding::utf32LittleEndian || encoding == EPUBXMLEncoding::utf32BigEndian) {
        std::optional<QString> decoded = strictlyDecodedUTF32(data, encoding == EPUBXMLEncoding::utf32BigEndian);
        if (!decoded)
            return std::nullopt;
        text = std::move(*decoded);
    } else {
        // Stateless because the whole document is decoded in one call: an incomplete sequence at
        // the end then counts as an error and is not held back for more input.
        QStringDecoder decoder(converterEncoding(encoding), QStringConverter::Flag::Stateless);
        text = decoder.decode(data);
        if (decoder.hasError() || !QStringView(text).isValidUtf16())
            return std::nullopt;
    }

    // Only the head of the text is searched, and a document without an encoding declaration is
    // accepted as detected.
    const auto declaration = encodingDeclaration().firstMatch(text.left(encodingDeclarationWindow));
    if (!declaration)
        return text;
    // A declared name has to suit the encoding found in the bytes, or the document is refused.
    if (!isAllowedEncodingName(encoding, declaration->captured(1).toUpper()))
        return std::nullopt;
    return text;
}

namespace {

// The route over the decoded document: every encoding, and the UTF-8 documents the byte-level
// route leaves undecided.
std::optional<XMLParser> parserFromDecodedText(const QByteArray& data)
{
    const std::optional<QString> text = decodeXMLDocumentText(data);
    if (!text)
        return std::nullopt;
    // Tested before the doctype, so that even an allowed doctype cannot bring entity declarations
    // along.
    if (entityDeclaration().containsMatch(*text))
        return std::nullopt;

    // With no doctype there is nothing to cut, so the parser gets the original bytes; only UTF-32
    // is handed over as UTF-8.
    if (!doctypeDeclaration().containsMatch(*text)) {
        switch (detectedXMLEncoding(data)) {
        case EPUBXMLEncoding::utf8:
            return XMLParser(data, XMLParser::Encoding::utf8);
        case EPUBXMLEncoding::utf16LittleEndian:
            return XMLParser(data, XMLParser::Encoding::utf16LittleEndian);
        case EPUBXMLEncoding::utf16BigEndian:
            return XMLParser(data, XMLParser::Encoding::utf16BigEndian);
        case EPUBXMLEncoding::utf32LittleEndian:
        case EPUBXMLEncoding::utf32BigEndian:
            return reencodedParser(*text);
        }
    }

    const auto allowed = allowedDoctypeDeclaration().allMatches(*text);
    if (allowed.size() != 1)
        return std::nullopt;
    QString remaining = *text;
    remaining.remove(allowed.front().range().location, allowed.front().range().length);
    // The count above sees allowed doctypes only. Searching what remains finds a further one of
    // another form, which also refuses the document.
    if (doctypeDeclaration().containsMatch(remaining))
        return std::nullopt;
    return reencodedParser(remaining);
}

} // namespace

std::optional<XMLParser> makeSafeXMLParser(const QByteArray& data)
{
    if (detectedXMLEncoding(data) == EPUBXMLEncoding::utf8) {
        EPUBUTF8GateAnswer answer = utf8GateAnswer(data);
        switch (answer.kind) {
        case EPUBUTF8GateAnswer::Kind::refused:
            return std::nullopt;
        case EPUBUTF8GateAnswer::Kind::accepted:
            // The parser gets the document the gate returns, not the bytes passed in.
            return XMLParser(std::move(answer.document), XMLParser::Encoding::utf8);
        case EPUBUTF8GateAnswer::Kind::undecided:
            break;
        }
    }
    return parserFromDecodedText(data);
}

bool EPUBXMLBudget::enterElement(XMLParser& parser)
{
    ++m_depth;
    ++m_elementCount;
    // Counted before the test, so with a maximum depth of 3 the third level passes and the fourth
    // aborts. The element count is not lowered on leaving and so bounds the whole document.
    if (m_depth > m_limits.maximumDepth || m_elementCount > m_limits.maximumElementCount) {
        m_exceeded = true;
        parser.abort();
        return false;
    }
    return true;
}

void EPUBXMLBudget::leaveElement()
{
    // Keeps a leave without a matching enter from making the depth negative, which would allow
    // deeper nesting later.
    if (m_depth > 0)
        --m_depth;
}

bool EPUBXMLBudget::addText(XMLParser& parser, const QString& text)
{
    const qint64 length = text.size();
    // Reaching the limit exactly is allowed. With a limit of 10 and 8 units counted, 2 more pass,
    // while 3 abort and leave the count at 8.
    if (m_textUTF16Units + length > m_limits.maximumTextUTF16Units) {
        m_exceeded = true;
        parser.abort();
        return false;
    }
    m_textUTF16Units += length;
    return true;
}

QString localElementName(const QString& elementName, const QString& qualifiedName)
{
    if (!elementName.isEmpty())
        return elementName.toLower();
    // Falls back to the last part of the qualified name: "svg:rect" gives "rect", and a name with
    // no parts gives an empty string.
    const QStringList pieces = qualifiedName.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last().toLower();
}

namespace {

bool isASCII(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < 0x80; });
}

char16_t asciiLower(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

// ASCII names (nearly all) are compared unit by unit without a lower-case copy. Any other name is
// lower-cased first: a non-ASCII character may lower-case into ASCII (KELVIN SIGN becomes "k") or
// into more than one unit.
bool asciiEndsWithLowered(QStringView name, QStringView lowerTail)
{
    if (name.size() < lowerTail.size())
        return false;
    const QStringView end = name.last(lowerTail.size());
    for (qsizetype i = 0; i < end.size(); ++i) {
        if (asciiLower(end[i].unicode()) != lowerTail[i].unicode())
            return false;
    }
    return true;
}

// `name` lower-cased equals `lowerWanted`.
bool isNamed(QStringView name, const QString& lowerWanted)
{
    if (!isASCII(name))
        return name.toString().toLower() == lowerWanted;
    // With equal sizes the tail is the whole name, so the tail comparison serves for equality.
    return name.size() == lowerWanted.size() && asciiEndsWithLowered(name, lowerWanted);
}

// `name` lower-cased ends with ":" and `lowerWanted`.
bool isPrefixedName(QStringView name, const QString& lowerWanted)
{
    if (!isASCII(name))
        return name.toString().toLower().endsWith(QLatin1Char(':') + lowerWanted);
    // For "epub:type" and "type", the colon is expected at 9 - 4 - 1 = 4. The size test comes
    // first so that this index cannot be negative.
    return name.size() > lowerWanted.size() && name[name.size() - lowerWanted.size() - 1] == u':'
        && asciiEndsWithLowered(name, lowerWanted);
}

} // namespace

std::optional<QString> attributeValue(const XMLAttributes& attributes, const QString& name)
{
    const QString wanted = name.toLower();
    for (const XMLAttribute& attribute : attributes) {
        if (isNamed(attribute.name, wanted))
            return attribute.value;
    }
    // A second pass, so an unprefixed attribute wins even when a prefixed one stands before it.
    for (const XMLAttribute& attribute : attributes) {
        if (isPrefixedName(attribute.name, wanted))
            return attribute.value;
    }
    return std::nullopt;
}

QSet<QString> attributeTokens(const std::optional<QString>& text)
{
    QSet<QString> tokens;
    if (!text)
        return tokens;
    // Lower-casing makes "Note note" a single token; a set keeps no order.
    for (const QString& piece : splitAtWhitespace(*text))
        tokens.insert(piece.toLower());
    return tokens;
}

bool isBlankText(const QString& text)
{
    return isBlank(text);
}

} // namespace lumavoce
