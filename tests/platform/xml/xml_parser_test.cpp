#include "platform/xml/xml_parser.h"

#include <QStringConverter>
#include <QStringList>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// Writes every event as one line: "start local {uri} qname [a=1 b=2]", "text ...", and so on.
class Recorder : public XMLEventHandler {
public:
    QStringList events;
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

TEST(XMLParser, RefusesMalformedDocumentsAndEntities)
{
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
        EXPECT_FALSE(parser.parse(recorder)) << document;
    }
}

TEST(XMLParser, AbortFromACallbackStopsEveryLaterEvent)
{
    XMLParser parser(QByteArray("<a><b>text</b><c/></a>"), XMLParser::Encoding::utf8);
    Recorder recorder;
    recorder.onStart = [](XMLParser& p, const QString& name) {
        if (name == QLatin1String("b"))
            p.abort();
    };
    EXPECT_FALSE(parser.parse(recorder));
    EXPECT_TRUE(parser.wasAborted());
    EXPECT_EQ(recorder.events, QStringList({"start a {} a []", "start b {} b []"}));
    EXPECT_FALSE(parser.parse(recorder)); // a parser runs once
}

TEST(XMLParser, ReadsUTF16InEitherByteOrder)
{
    const QString document = QStringLiteral("\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9t\u00e9</a>");
    const struct {
        QStringConverter::Encoding converter;
        XMLParser::Encoding encoding;
    } cases[] = {
        {QStringConverter::Utf16LE, XMLParser::Encoding::utf16LittleEndian},
        {QStringConverter::Utf16BE, XMLParser::Encoding::utf16BigEndian},
    };
    for (const auto& c : cases) {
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
