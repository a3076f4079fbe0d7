/*
 * Checks the steps an EPUB XML document passes before and during parsing: decoding its bytes,
 * refusing or removing declarations, and counting against a budget. The tables give raw bytes to
 * decodeXMLDocumentText or makeSafeXMLParser and compare acceptance or the exact bytes handed to
 * the parser. Two small event handlers then run real parses, one gathering text and one driving
 * EPUBXMLBudget with element starts, ends and text in document order. The last test covers the
 * name, attribute and blank-text helpers by themselves.
 */
#include "documents/epub/xml/epub_safe_xml.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

QByteArray encoded(const QString& text, QStringConverter::Encoding encoding, bool byteOrderMark = false)
{
    QStringEncoder encoder(encoding,
                           byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

TEST(EPUBSafeXML, DecodingChecksTheDeclaredEncodingAgainstTheBytes)
{
    // Names an encoding inside the text without encoding anything, so a case can pair the name
    // with other bytes: UTF-16BE declared in a little-endian document has to be refused.
    const auto declaring = [](const char* name) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?><a/>").arg(QLatin1String(name));
    };
    // Pushes a later declaration past the first 1024 units: a three-character tag plus 1100 spaces
    // puts it at unit 1103, where ISO-8859-1 no longer clashes with the UTF-8 bytes.
    const QString padding(1100, QLatin1Char(' '));
    const struct {
        const char* label;
        QByteArray data;
        bool accepted;
    } cases[] = {
        {"empty", QByteArray(), false},
        {"plain UTF-8", "<a>\xc3\xa9</a>", true},
        {"UTF-8 with a byte-order mark", "\xef\xbb\xbf<a/>", true},
        {"UTF-8 declaring lower-case utf-8", declaring("utf-8").toUtf8(), true},
        {"UTF-8 declaring UTF8", declaring("UTF8").toUtf8(), true},
        {"UTF-8 declaring ISO-8859-1", declaring("ISO-8859-1").toUtf8(), false},
        {"invalid UTF-8", "<a>\xff</a>", false},
        {"UTF-8 encoded surrogate", "<a>\xed\xa0\x80</a>", false},
        {"UTF-8 cut inside a character", "<a/>\xc3", false},
        {"declaration beyond the first 1024 units is not compared",
         (QStringLiteral("<a>") + padding + declaring("ISO-8859-1")).toUtf8(), true},
        {"FF FE declaring UTF-16", encoded(declaring("UTF-16"), QStringConverter::Utf16LE, true), true},
        {"FF FE declaring UTF-16LE", encoded(declaring("UTF-16LE"), QStringConverter::Utf16LE, true), true},
        {"FF FE declaring UTF-16BE", encoded(declaring("UTF-16BE"), QStringConverter::Utf16LE, true), false},
        {"UTF-16BE without a mark", encoded(declaring("UTF-16BE"), QStringConverter::Utf16BE), true},
        {"UTF-16 with an odd byte", encoded(declaring("UTF-16"), QStringConverter::Utf16LE, true) + "<", false},
        {"UTF-16 lone surrogate",
         encoded(declaring("UTF-16"), QStringConverter::Utf16LE, true) + QByteArray("\x00\xd8", 2), false},
        {"UTF-32LE declaring UTF-32", encoded(declaring("UTF-32"), QStringConverter::Utf32LE, true), true},
        {"UTF-32BE declaring UTF-32LE", encoded(declaring("UTF-32LE"), QStringConverter::Utf32BE), false},
        {"UTF-32 code point above U+10FFFF",
         encoded(QStringLiteral("<a>"), QStringConverter::Utf32LE) + QByteArray("\x00\x00\x01\x04", 4)
             + encoded(QStringLiteral("</a>"), QStringConverter::Utf32LE),
         false},
        {"UTF-32 surrogate code points",
         encoded(QStringLiteral("<a>"), QStringConverter::Utf32BE) + QByteArray("\x00\x00\xd8\x00\x00\x00\xdc\x00", 8)
             + encoded(QStringLiteral("</a>"), QStringConverter::Utf32BE),
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeXMLDocumentText(c.data).has_value(), c.accepted) << c.label;
    // The decoded text must equal the source string exactly, so the byte-order mark is gone while
    // the declaration still says UTF-16; changing that name is left to makeSafeXMLParser.
    EXPECT_EQ(decodeXMLDocumentText(encoded(declaring("UTF-16"), QStringConverter::Utf16LE, true)),
              declaring("UTF-16"));
    EXPECT_EQ(decodeXMLDocumentText(encoded(declaring("UTF-32"), QStringConverter::Utf32BE, true)),
              declaring("UTF-32"));
}

// What reaches the parser, or nothing when the document is refused.
std::optional<QByteArray> parserInput(const QByteArray& data)
{
    const auto parser = makeSafeXMLParser(data);
    if (!parser)
        return std::nullopt;
    return parser->document();
}

TEST(EPUBSafeXML, OnlyOneAllowedDoctypeAndNoEntitiesPass)
{
    const QByteArray ncx =
        R"(<!DOCTYPE ncx PUBLIC "-//NISO//DTD ncx 2005-1//EN" "http://www.daisy.org/z3986/2005/ncx-2005-1.dtd"><ncx/>)";
    const struct {
        const char* label;
        QByteArray data;
        // Exact bytes expected at the parser. With no declaration removed the input passes through
        // unchanged, single quotes and all. Once one is removed, the encoding declaration becomes
        // a double-quoted UTF-8, while the line breaks around the removed declaration remain.
        std::optional<QByteArray> parsed;
    } cases[] = {
        {"no declaration: byte for byte", "<?xml version='1.0' encoding='utf-8'?><a/>",
         QByteArray("<?xml version='1.0' encoding='utf-8'?><a/>")},
        {"html declaration removed, encoding rewritten",
         "<?xml version='1.0' encoding='utf-8'?>\n<!DOCTYPE html>\n<html/>",
         QByteArray("<?xml version='1.0' encoding=\"UTF-8\"?>\n\n<html/>")},
        {"lower-case doctype", "<!doctype html><html/>", QByteArray("<html/>")},
        {"NCX with a public identifier and a system literal", ncx, QByteArray("<ncx/>")},
        {"XHTML with SYSTEM and one literal", "<!DOCTYPE html SYSTEM 'about:legacy-compat'><html/>",
         QByteArray("<html/>")},
        {"PUBLIC with one literal", "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\"><html/>", std::nullopt},
        {"empty literal", "<!DOCTYPE html SYSTEM \"\"><html/>", std::nullopt},
        {"internal subset", "<!DOCTYPE html [ ]><html/>", std::nullopt},
        {"another root", "<!DOCTYPE svg><svg/>", std::nullopt},
        {"two allowed declarations", "<!DOCTYPE html><!DOCTYPE html><html/>", std::nullopt},
        {"a second, disallowed declaration", "<!DOCTYPE html><!DOCTYPE svg><html/>", std::nullopt},
        {"entity inside a comment", "<a><!-- <!ENTITY x 'y'> --></a>", std::nullopt},
        {"entity in lower case with a space", "<a><!-- <! entity x 'y'> --></a>", std::nullopt},
        {"entity in a CDATA section", "<a><![CDATA[<!ENTITY]]></a>", std::nullopt},
        {"the word entity alone", "<a>ENTITY &lt;!ENTITY</a>", QByteArray("<a>ENTITY &lt;!ENTITY</a>")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parserInput(c.data), c.parsed) << c.label;
}

// UTF-8 documents are answered from their bytes; these shapes sit where that answer could drift
// from the patterns' (non-ASCII or control characters beside a keyword, declarations that a
// removal joins, encoding declarations outside the prolog).
TEST(EPUBSafeXML, UTF8DocumentsAnswerAsTheirDecodedText)
{
    // Moves an encoding declaration beyond the compared window, so a name such as a?b or x is no
    // reason for refusal and the rewriting alone decides the result.
    const QByteArray padding(1100, ' ');
    const struct {
        const char* label;
        // Some literals break just before the keyword because a hex escape takes in as many hex
        // digits as follow: the E of ENTITY or the D of DOCTYPE would otherwise join the escape
        // before it.
        QByteArray data;
        // In the joining case the text left by the removal has to be judged too: taking the inner
        // declaration out leaves two halves that form DOCTYPE x, which is not allowed, so the
        // document is refused.
        std::optional<QByteArray> parsed;
    } cases[] = {
        {"no-break space before ENTITY",
         "<a><!-- <!\xc2\xa0"
         "ENTITY x --></a>",
         std::nullopt},
        {"em space before DOCTYPE",
         "<!\xe2\x80\x83"
         "DOCTYPE html><html/>",
         std::nullopt},
        {"vertical tab before ENTITY",
         "<a><!-- <!\x0b"
         "ENTITY --></a>",
         std::nullopt},
        {"keyword followed by a letter", "<a><!-- <!ENTITYx <!DOCTYPEs --></a>",
         QByteArray("<a><!-- <!ENTITYx <!DOCTYPEs --></a>")},
        {"keyword followed by a non-ASCII letter", "<a><!-- <!ENTITY\xc3\xa9 --></a>",
         QByteArray("<a><!-- <!ENTITY\xc3\xa9 --></a>")},
        {"keyword followed by a combining mark", "<a><!-- <!ENTITY\xcc\x81 --></a>",
         QByteArray("<a><!-- <!ENTITY\xcc\x81 --></a>")},
        {"removal joins a new declaration", "<!<!DOCTYPE html>DOCTYPE x><html/>", std::nullopt},
        {"removal joins nothing", "<a><!DOCTYPE html>DOCTYPEs", QByteArray("<a>DOCTYPEs")},
        {"byte-order mark dropped with the declaration", "\xef\xbb\xbf<!DOCTYPE html><html/>", QByteArray("<html/>")},
        {"byte-order mark kept without one", "\xef\xbb\xbf<html/>", QByteArray("\xef\xbb\xbf<html/>")},
        {"every encoding declaration rewritten",
         "<?xml version='1.0' encoding='utf-8'?><?xml-stylesheet href='a.css' encoding='latin1'?><!DOCTYPE html><html/>",
         QByteArray(
             "<?xml version='1.0' encoding=\"UTF-8\"?><?xml-stylesheet href='a.css' encoding=\"UTF-8\"?><html/>")},
        // Past the first 1024 units, where the encoding declaration is no longer compared.
        {"a quoted name holding a question mark", "<!DOCTYPE html><a>" + padding + "<?XML encoding='a?b'?></a>",
         "<a>" + padding + "<?XML encoding=\"UTF-8\"?></a>"},
        {"not the xml target", "<!DOCTYPE html><a>" + padding + "<?xmlfoo encoding='x'?></a>",
         "<a>" + padding + "<?xmlfoo encoding='x'?></a>"},
        {"declared encoding with non-ASCII in the window", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xc3\xa9</a>",
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parserInput(c.data), c.parsed) << c.label;
}

TEST(EPUBSafeXML, TheParserReceivesUTF8WhenTheTextWasRewritten)
{
    // Holds a declaration to remove, a UTF-16 name to rewrite and one non-ASCII character, whose
    // UTF-8 bytes C3 A9 below prove that the text was converted as well as relabelled.
    const QString withDoctype =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE html><html>\u00e9</html>");
    const auto rewritten = makeSafeXMLParser(encoded(withDoctype, QStringConverter::Utf16LE, true));
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->encoding(), XMLParser::Encoding::utf8);
    EXPECT_EQ(rewritten->document(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><html>\xc3\xa9</html>"));

    // Without a document type there is nothing to remove, so the UTF-16 bytes go through
    // untouched, mark included, and the parser is told their byte order instead.
    const QByteArray utf16 =
        encoded(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"), QStringConverter::Utf16BE, true);
    const auto unchanged = makeSafeXMLParser(utf16);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->encoding(), XMLParser::Encoding::utf16BigEndian);
    EXPECT_EQ(unchanged->document(), utf16);

    // UTF-32 is converted to UTF-8 even with nothing to remove, unlike the UTF-16 input above, and
    // the single-quoted name becomes a double-quoted UTF-8.
    const auto utf32 = makeSafeXMLParser(
        encoded(QStringLiteral("<?xml version=\"1.0\" encoding='UTF-32'?><a/>"), QStringConverter::Utf32LE, true));
    ASSERT_TRUE(utf32);
    EXPECT_EQ(utf32->document(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"));
}

// Collects the character data of a parse.
class TextReader : public XMLEventHandler {
public:
    QString text;
    void startElement(XMLParser&, const QString&, const QString&, const QString&, const XMLAttributes&) override { }
    void endElement(XMLParser&, const QString&, const QString&, const QString&) override { }
    void characters(XMLParser&, const QString& piece) override { text += piece; }
};

TEST(EPUBSafeXML, EveryAcceptedEncodingParses)
{
    // The first slot takes the encoding name and the second an optional declaration. The text ends
    // in U+1F600, outside the basic plane, so it needs a surrogate pair in UTF-16 and four bytes
    // in UTF-8.
    const QString declared = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>%2<a>caf\u00e9 \U0001F600</a>");
    const struct {
        const char* label;
        QByteArray data;
    } cases[] = {
        {"UTF-8 with a byte-order mark", encoded(declared.arg("UTF-8", ""), QStringConverter::Utf8, true)},
        {"UTF8 spelled without a hyphen", encoded(declared.arg("UTF8", ""), QStringConverter::Utf8)},
        {"UTF-16LE without a mark", encoded(declared.arg("UTF-16LE", ""), QStringConverter::Utf16LE)},
        {"UTF-16BE with a mark", encoded(declared.arg("UTF-16", ""), QStringConverter::Utf16BE, true)},
        {"UTF-16LE with a doctype",
         encoded(declared.arg("UTF-16", "<!DOCTYPE html>"), QStringConverter::Utf16LE, true)},
        {"UTF-32BE", encoded(declared.arg("UTF-32BE", ""), QStringConverter::Utf32BE)},
        {"UTF-32LE with a doctype",
         encoded(declared.arg("UTF-32", "<!DOCTYPE html>"), QStringConverter::Utf32LE, true)},
    };
    for (const auto& c : cases) {
        auto parser = makeSafeXMLParser(c.data);
        ASSERT_TRUE(parser) << c.label;
        TextReader reader;
        EXPECT_TRUE(parser->parse(reader)) << c.label;
        EXPECT_EQ(reader.text, QStringLiteral("caf\u00e9 \U0001F600")) << c.label;
    }
}

// A reader that only performs the budget steps.
class BudgetReader : public XMLEventHandler {
public:
    explicit BudgetReader(const EPUBXMLLimits& limits)
        : budget(limits)
    {
    }
    EPUBXMLBudget budget;
    qint64 acceptedElements = 0;

    void startElement(XMLParser& parser, const QString&, const QString&, const QString&, const XMLAttributes&) override
    {
        // The reader does not stop the parse itself. The budget receives the parser here, and the
        // cases below expect parse() to fail once a limit is passed.
        if (budget.enterElement(parser))
            ++acceptedElements;
    }
    // Pairs with enterElement. Without it siblings would count as depth, and a flat document of
    // 100000 elements would fail the depth limit of 256.
    void endElement(XMLParser&, const QString&, const QString&, const QString&) override { budget.leaveElement(); }
    void characters(XMLParser& parser, const QString& text) override { budget.addText(parser, text); }
};

// Returns false both for a document refused before parsing and for a parse that fails; exceeded
// tells the budget's part in it. It is written only once a parse has run, so the caller has to
// initialise it.
bool parsesWithin(const QByteArray& document, const EPUBXMLLimits& limits, bool* exceeded = nullptr)
{
    auto parser = makeSafeXMLParser(document);
    if (!parser)
        return false;
    BudgetReader reader(limits);
    const bool parsed = parser->parse(reader);
    if (exceeded)
        *exceeded = reader.budget.exceeded();
    return parsed;
}

TEST(EPUBSafeXML, TheBudgetAbortsAtEachLimit)
{
    const auto nested = [](int depth) {
        return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
    };
    // The root counts as one of the elements, hence count - 1 children: flat(3) is a root with
    // two. Depth stays at two, leaving the element count as the limit under test.
    const auto flat = [](int count) { return "<r>" + QByteArray("<b/>").repeated(count - 1) + "</r>"; };
    const EPUBXMLLimits defaults;
    EPUBXMLLimits tenUnits;
    // Small enough to count by hand. Two spaces and x make 3, the accented letter 1 and the last
    // run 6, exactly 10; the next case has yy in the middle and reaches 11. The accented letter is
    // two bytes in UTF-8 but one UTF-16 unit.
    tenUnits.maximumTextUTF16Units = 10;

    const struct {
        const char* label;
        QByteArray document;
        EPUBXMLLimits limits;
        bool parsed;
    } cases[] = {
        {"depth 256", nested(256), defaults, true},
        {"depth 257", nested(257), defaults, false},
        {"100000 elements", flat(100000), defaults, true},
        {"100001 elements", flat(100001), defaults, false},
        {"10 units of text, whitespace included", "<a>  x<b>\u00e9</b>xxxxxx</a>", tenUnits, true},
        {"11 units of text", "<a>  x<b>yy</b>xxxxxx</a>", tenUnits, false},
    };
    for (const auto& c : cases) {
        bool exceeded = false;
        EXPECT_EQ(parsesWithin(c.document, c.limits, &exceeded), c.parsed) << c.label;
        // Ties each failure to the budget: a document rejected for its markup would leave exceeded
        // false and fail here.
        EXPECT_EQ(exceeded, !c.parsed) << c.label;
    }
}

TEST(EPUBSafeXML, NameAndAttributeHelpers)
{
    // A local name is lower-cased and used as it is. When it is empty, the second argument
    // supplies its last non-empty part, so a:: gives a and two bare colons give nothing.
    EXPECT_EQ(localElementName("Title"), "title");
    EXPECT_EQ(localElementName("", "DC:Title"), "title");
    EXPECT_EQ(localElementName("", "a::"), "a");
    EXPECT_EQ(localElementName("", "::"), "");
    EXPECT_EQ(localElementName(""), "");

    // An unprefixed match wins over a prefixed one whatever the order: epub:type is listed first,
    // yet type finds plain.
    const XMLAttributes both = {{"epub:type", "chapter"}, {"TYPE", "plain"}};
    const XMLAttributes prefixed = {{"id", "x"}, {"EPUB:Type", "Chapter Noteref"}};
    EXPECT_EQ(attributeValue(both, "type"), QString("plain"));
    EXPECT_EQ(attributeValue(prefixed, "Type"), QString("Chapter Noteref"));
    EXPECT_EQ(attributeValue(prefixed, "id"), QString("x"));
    // The name has to match in full or after a colon; d is the end of id and type the end of
    // xtype, and neither is enough.
    EXPECT_EQ(attributeValue(prefixed, "d"), std::nullopt);
    EXPECT_EQ(attributeValue({{"xtype", "no"}}, "type"), std::nullopt);

    // Tokens are lower-cased and split at Unicode white space, U+2003 included, so three words
    // become a set of two because chapter occurs twice.
    EXPECT_EQ(attributeTokens(QString(" Chapter\tNOTEREF\u2003chapter ")), QSet<QString>({"chapter", "noteref"}));
    EXPECT_TRUE(attributeTokens(std::nullopt).isEmpty());
    EXPECT_TRUE(isBlankText(QStringLiteral(" \n\u00a0\t")));
    EXPECT_FALSE(isBlankText(QStringLiteral(" x ")));
}

} // namespace
} // namespace lumavoce
