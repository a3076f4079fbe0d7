// Runs arbitrary bytes through the safe XML layer and a budgeted parse, and the first line of
// the input through href resolution.

#include "documents/epub/xml/epub_resource_path.h"
#include "documents/epub/xml/epub_safe_xml.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace lumavoce;

// Spends a small budget on elements and text, and hands what the budget admits to the name,
// attribute and blank-text helpers. Their results are dropped, as the run looks for crashes and
// not for values.
class BudgetedReader : public XMLEventHandler {
public:
    BudgetedReader()
        : budget(EPUBXMLLimits{32, 2000, 100000})
    {
    }
    // A new reader is made for each input, so nothing spent on one input counts against the next.
    EPUBXMLBudget budget;

    void startElement(XMLParser& parser, const QString& localName, const QString&, const QString& qualifiedName,
                      const XMLAttributes& attributes) override
    {
        if (!budget.enterElement(parser))
            return;
        (void)localElementName(localName, qualifiedName);
        (void)attributeTokens(attributeValue(attributes, QStringLiteral("type")));
    }
    void endElement(XMLParser&, const QString&, const QString&, const QString&) override { budget.leaveElement(); }
    void characters(XMLParser& parser, const QString& text) override
    {
        if (budget.addText(parser, text))
            (void)isBlankText(text);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Some input may yield no parser. The href step below does not depend on one and runs either
    // way.
    if (auto parser = makeSafeXMLParser(bytes)) {
        BudgetedReader reader;
        (void)parser->parse(reader);
    }
    const QString firstLine = QString::fromUtf8(bytes.left(bytes.indexOf('\n')));
    (void)resolveResourcePath(firstLine, QStringLiteral("OEBPS/Text/chapter.xhtml"));
    return 0;
}
