#pragma once

// An event-driven XML parser over expat. It never loads an external entity or DTD, refuses
// entity declarations, and can be aborted from inside any callback.
//
// Namespaces are resolved here rather than by expat, so that a document using a prefix it
// never declared (epub:type without xmlns:epub, common in real books) still parses: such a
// prefix simply has no namespace. Elements are reported with their local name, namespace name
// (empty when none is in force) and qualified name; attributes are keyed by their qualified
// names as written, without the xmlns declarations, which are reported as prefix mappings
// before the start of the element that declares them and ended after its end.
//
// One parse runs synchronously on the calling thread; a parser and its handler belong to that
// one thread.

#include <QByteArray>
#include <QList>
#include <QString>

namespace lumavoce {

struct XMLAttribute {
    QString name; // qualified name as written ("epub:type", "href")
    QString value;

    bool operator==(const XMLAttribute&) const = default;
};

// A start element's attributes in document order.
using XMLAttributes = QList<XMLAttribute>;

class XMLParser;

// The callbacks of one parse. Every callback may call `parser.abort()`; no callback follows
// the abort, and the parse then reports failure.
class XMLEventHandler {
public:
    virtual ~XMLEventHandler() = default;

    virtual void startElement(XMLParser& parser, const QString& localName, const QString& namespaceURI,
                              const QString& qualifiedName, const XMLAttributes& attributes) = 0;
    virtual void endElement(XMLParser& parser, const QString& localName, const QString& namespaceURI,
                            const QString& qualifiedName) = 0;
    // Character data outside CDATA sections, in pieces of any size.
    virtual void characters(XMLParser& parser, const QString& text) = 0;
    // A whole CDATA section's content, as UTF-8 bytes. Ignored unless overridden.
    virtual void cdata(XMLParser& parser, const QByteArray& utf8) { (void)parser, (void)utf8; }
    // The default namespace has the empty prefix. Ignored unless overridden.
    virtual void startPrefixMapping(XMLParser& parser, const QString& prefix, const QString& namespaceURI)
    {
        (void)parser, (void)prefix, (void)namespaceURI;
    }
    virtual void endPrefixMapping(XMLParser& parser, const QString& prefix) { (void)parser, (void)prefix; }
};

class XMLParser {
public:
    // The encodings the parser reads; the document's own declaration is not consulted (the
    // caller has checked it against the bytes).
    enum class Encoding { utf8, utf16LittleEndian, utf16BigEndian };

    // A parser over `document`, which is kept (shared, not copied) until the parser goes.
    XMLParser(QByteArray document, Encoding encoding);

    // Runs the whole parse. True only when the document is well formed and no callback
    // aborted. A parser runs once; later calls return false.
    bool parse(XMLEventHandler& handler);

    // Stops the running parse after the current callback.
    void abort() { m_aborted = true; }
    bool wasAborted() const { return m_aborted; }

    const QByteArray& document() const { return m_document; }
    Encoding encoding() const { return m_encoding; }

private:
    QByteArray m_document;
    Encoding m_encoding;
    bool m_aborted = false;
    bool m_started = false;
};

} // namespace lumavoce
