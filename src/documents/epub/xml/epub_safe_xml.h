#pragma once

// The one gate every XML document of an EPUB passes before it is parsed: the bytes must decode
// strictly in their declared encoding, any entity declaration refuses the document, the single
// allowed document type declaration is removed, and every parse runs under a budget of
// nesting, element count and character data whose overrun aborts it. Also the name and
// attribute helpers that the container, package, navigation and XHTML readers share.
//
// Nothing here raises an error: it declines to make a parser, or a budget aborts a parse, and
// each reader turns that into its own EPUBExtractionError case.

#include "documents/epub/model/epub_configuration.h"
#include "platform/xml/xml_parser.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

namespace lumavoce {

enum class EPUBXMLEncoding { utf8, utf16LittleEndian, utf16BigEndian, utf32LittleEndian, utf32BigEndian };

// The encoding told by the first bytes (byte-order mark or the "<?xml" pattern), UTF-8 otherwise.
EPUBXMLEncoding detectedXMLEncoding(const QByteArray& data);

// The document as text, or nothing when it is empty, does not decode strictly in the detected
// encoding, or declares (within its first 1024 UTF-16 units) an encoding other than that one.
std::optional<QString> decodeXMLDocumentText(const QByteArray& data);

// A parser for the document, not yet started, or nothing when the document is refused (see the
// header comment). UTF-8 documents are checked on their bytes (epub_utf8_xml_gate.h), others on
// their decoded text, with the same answers. A document without a document type declaration is
// parsed from its own bytes; one with the allowed declaration (or in UTF-32, which the parser
// does not read) is parsed as UTF-8 with the declaration removed and its encoding declaration
// rewritten to "UTF-8".
std::optional<XMLParser> makeSafeXMLParser(const QByteArray& data);

// The budget of one parse; every reader performs these steps in its callbacks.
class EPUBXMLBudget {
public:
    explicit EPUBXMLBudget(const EPUBXMLLimits& limits)
        : m_limits(limits)
    {
    }

    // First step of every start element: counts it, and aborts the parse and answers false when
    // the depth or element limit is overrun (the reader then ignores the element).
    bool enterElement(XMLParser& parser);
    // Last step of every end element.
    void leaveElement();
    // First step of every piece of character data: answers false, aborting the parse, when the
    // text would bring the total over the limit (the text is then not used).
    bool addText(XMLParser& parser, const QString& text);

    const EPUBXMLLimits& limits() const { return m_limits; }
    bool exceeded() const { return m_exceeded; }
    qint64 depth() const { return m_depth; }
    qint64 elementCount() const { return m_elementCount; }
    qint64 textUTF16Units() const { return m_textUTF16Units; }

private:
    EPUBXMLLimits m_limits;
    bool m_exceeded = false;
    qint64 m_depth = 0;
    qint64 m_elementCount = 0;
    qint64 m_textUTF16Units = 0;
};

// The element's local name in lower case: the element name when there is one, else the last
// ":"-separated piece of the qualified name.
QString localElementName(const QString& elementName, const QString& qualifiedName = {});

// The value of the named attribute, matched without regard to case; failing that, of an
// attribute whose name ends in ":" and the name (so "epub:type" answers for "type"). The first
// in document order wins within each pass.
std::optional<QString> attributeValue(const XMLAttributes& attributes, const QString& name);

// The lower-case whitespace-separated tokens of an attribute value; none for no value.
QSet<QString> attributeTokens(const std::optional<QString>& text);

// True when the text is empty or only whitespace.
bool isBlankText(const QString& text);

} // namespace lumavoce
