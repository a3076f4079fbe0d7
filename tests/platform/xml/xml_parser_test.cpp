/*
 * Runs the XML parser over documents held in memory and checks the exact order of the events it
 * reports, or that it refuses the input. A parser is built from bytes and a stated encoding, then
 * parse drives a handler through the document once. The handler used here flattens each callback
 * into a line of text, so an expected run is a plain list of strings. The tests cover namespaces,
 * repeated names, malformed input, stopping from within a callback, and UTF-16.
 */
#include "platform/xml/xml_parser.h"

#include <QStringConverter>
#include <QStringList>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// Writes every event as one line: "start local {uri} qname [a=1 b=2]", "text ...", and so on.
class Recorder : public XMLEventHandler {
public:
    // Lines stand in order of arrival. The last one can still grow, because characters() appends
    // to it.
    QStringList events;
    // An optional hook, empty unless a test sets it. It runs after the start event has been
    // recorded, so an element that aborts the parser still appears in the list.
    std::function<void(XMLParser&, const QString&)> onStart;

    void startElement(XMLParser& parser, const QString& localName, const QString& namespaceURI,
                      const QString& qualifiedName, const XMLAttributes& attributes) override
    {
        QStringList pairs;
        for (const XMLAttribute& attribute : attributes)
            pairs.append(attribute.name + QLatin1Char('=') + attribute.value);
        events.append(QStringLiteral("start %1 {%2} %3 [%4]")
                          .arg(localName, namespaceURI, qualifiedName, pairs.join(QLatin1Char(' '))));
        if (onStart)
            onStart(parser, localName);
    }
    void endElement(XMLParser&, const QString& localName, const QString& namespaceURI,
                    const QString& qualifiedName) override
    {
        events.append(QStringLiteral("end %1 {%2} %3").arg(localName, namespaceURI, qualifiedName));
    }
    void characters(XMLParser&, const QString& text) override
    {
        // One run of text may arrive in several calls, so neighbouring pieces are joined and the
        // tests do not depend on where the parser cuts. Any other event in between starts a new
        // line, which is why CDATA separates "a & b" from "c".
        if (!events.isEmpty() && events.last().startsWith(QLatin1String("text ")))
            events.last().append(text);
        else
            events.append(QStringLiteral("text ") + text);
    }
    void cdata(XMLParser&, const QByteArray& utf8) override
    {
        events.append(QStringLiteral("cdata ") + QString::fromUtf8(utf8));
    }
    void startPrefixMapping(XMLParser&, const QString& prefix, const QString& namespaceURI) override
    {
        // The default namespace has an empty prefix, so its lines read "map =uri" and "unmap "
        // with a trailing space.
        events.append(QStringLiteral("map %1=%2").arg(prefix, namespaceURI));
    }
    void endPrefixMapping(XMLParser&, const QString& prefix) override
    {
        events.append(QStringLiteral("unmap %1").arg(prefix));
    }
};

TEST(XMLParser, ResolvesNamespacesItselfAndToleratesUndeclaredPrefixes)
{
    XMLParser parser(R"(<?xml version="1.0"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body epub:type="bodymatter" ops:role="x" id="b">a &amp; b<![CDATA[<raw>]]>c</body><x:y xmlns:x="urn:x"/></html>)",
                     XMLParser::Encoding::utf8);
    Recorder recorder;
    ASSERT_TRUE(parser.parse(recorder));
    // Mappings are announced before the element that declares them and withdrawn after its end, in
    // reverse order: epub first, then the default. The prefix ops is never declared, yet the
    // attribute keeps its written name and the document still parses. The default namespace
    // applies to the elements html and body.
    const QStringList expected = {
        "map =http://www.w3.org/1999/xhtml",
        "map epub=http://www.idpf.org/2007/ops",
        "start html {http://www.w3.org/1999/xhtml} html []",
        "start body {http://www.w3.org/1999/xhtml} body [epub:type=bodymatter ops:role=x id=b]",
        "text a & b",
        "cdata <raw>",
        "text c",
        "end body {http://www.w3.org/1999/xhtml} body",
        "map x=urn:x",
        "start y {urn:x} x:y []",
        "end y {urn:x} x:y",
        "unmap x",
        "end html {http://www.w3.org/1999/xhtml} html",
        "unmap epub",
        "unmap ",
    };
    EXPECT_EQ(recorder.events, expected);
}

// Names are decoded once and kept, up to a bound: a prefixed name still resolves to the namespace
// in force where it is used, text over several lines arrives whole, and past the bound every
// element and attribute keeps its own name.
TEST(XMLParser, RepeatedNamesResolveWhereTheyAreUsedAndPastTheKeptOnes)
{
    // The name p:e occurs under two mappings: urn:one at first, urn:two inside s, and urn:one
    // again after s has closed. A kept name must therefore not hold on to the namespace it was
    // first seen with.
    QByteArray document = "<r xmlns:p='urn:one'><p:e p:a='1'>x</p:e><s xmlns:p='urn:two'><p:e p:a='2'>y\nz\n\xc3\xa9"
                          "</p:e></s><p:e/>";
    QStringList expected = {
        "map p=urn:one",
        "start r {} r []",
        "start e {urn:one} p:e [p:a=1]",
        "text x",
        "end e {urn:one} p:e",
        "map p=urn:two",
        "start s {} s []",
        "start e {urn:two} p:e [p:a=2]",
        QStringLiteral("text y\nz\n\u00e9"),
        "end e {urn:two} p:e",
        "end s {} s",
        "unmap p",
        "start e {urn:one} p:e []",
        "end e {urn:one} p:e",
    };
    // Adds 1500 element names and 1500 attribute names, each used once, so one name returned in
    // place of another shows up as a wrong line. For i = 7 the element is n7 with a7='v7'.
    for (int i = 0; i < 1500; ++i) {
        const QByteArray n = QByteArray::number(i);
        document += "<n" + n + " a" + n + "='v" + n + "'/>";
        expected.append(QStringLiteral("start n%1 {} n%1 [a%1=v%1]").arg(i));
        expected.append(QStringLiteral("end n%1 {} n%1").arg(i));
    }
    document += "</r>";
    expected.append("end r {} r");
    expected.append("unmap p");

    XMLParser parser(document, XMLParser::Encoding::utf8);
    Recorder recorder;
    ASSERT_TRUE(parser.parse(recorder));
    EXPECT_EQ(recorder.events, expected);
}

TEST(XMLParser, RefusesMalformedDocumentsAndEntities)
{
    // XML itself defines only five named entities, and nbsp is not one of them. Entities declared
    // in the document are refused as well, whether their value is written inline or names a file.
    const char* const refused[] = {
        "<a><b></a>",
        "<a>&nbsp;</a>",
        "<a x='1' x='2'/>",
        "",
        "<a/><b/>",
        R"(<!DOCTYPE a [<!ENTITY e "x">]><a>&e;</a>)",
        R"(<!DOCTYPE a [<!ENTITY e SYSTEM "file:///etc/passwd">]><a>&e;</a>)",
        R"(<!DOCTYPE a SYSTEM "file:///etc/passwd"><a>&undefined;</a>)",
        R"(<!DOCTYPE a [<!ENTITY % p SYSTEM "file:///etc/passwd"> %p;]><a/>)",
        // Not namespace-well-formed: two colons, an empty prefix or an empty local part, in an
        // element, an attribute or a declaration.
        "<p::p/>",
        "<a:b:c/>",
        "<:p/>",
        "<p:/>",
        "<a><b:c:d/></a>",
        "<a x::y='1'/>",
        "<a :y='1'/>",
        "<a y:='1'/>",
        "<a xmlns:='urn:x'/>",
        "<a xmlns:p:q='urn:x'/>",
    };
    for (const char* document : refused) {
        XMLParser parser(QByteArray(document), XMLParser::Encoding::utf8);
        Recorder recorder;
        // Just the result is checked, since the handler may already have received events before
        // the parser reached the error.
        EXPECT_FALSE(parser.parse(recorder)) << document;
    }
}

TEST(XMLParser, AbortFromACallbackStopsEveryLaterEvent)
{
    XMLParser parser(QByteArray("<a><b>text</b><c/></a>"), XMLParser::Encoding::utf8);
    Recorder recorder;
    recorder.onStart = [](XMLParser& p, const QString& name) {
        // The abort comes at the start of b, so its text, both end tags and the element c must not
        // be reported.
        if (name == QLatin1String("b"))
            p.abort();
    };
    // parse returns false for an abort just as for a malformed document; wasAborted tells the two
    // apart.
    EXPECT_FALSE(parser.parse(recorder));
    EXPECT_TRUE(parser.wasAborted());
    EXPECT_EQ(recorder.events, QStringList({"start a {} a []", "start b {} b []"}));
    EXPECT_FALSE(parser.parse(recorder)); // a parser runs once
}

TEST(XMLParser, ReadsUTF16InEitherByteOrder)
{
    // The byte order mark is part of the string, so it is encoded in the same order as the rest.
    // It must not surface as text: the first event is the start of a.
    const QString document = QStringLiteral("\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9t\u00e9</a>");
    const struct {
        QStringConverter::Encoding converter;
        XMLParser::Encoding encoding;
    } cases[] = {
        {QStringConverter::Utf16LE, XMLParser::Encoding::utf16LittleEndian},
        {QStringConverter::Utf16BE, XMLParser::Encoding::utf16BigEndian},
    };
    for (const auto& c : cases) {
        // An encoder keeps state between calls, so each byte order gets a new one.
        QStringEncoder encoder(c.converter);
        XMLParser parser(encoder.encode(document), c.encoding);
        Recorder recorder;
        ASSERT_TRUE(parser.parse(recorder));
        EXPECT_EQ(recorder.events,
                  QStringList({"start a {} a []", QStringLiteral("text \u00e9t\u00e9"), "end a {} a"}));
    }
}

} // namespace
} // namespace lumavoce
