/*
 * Turns the XML of an EPUB 3 navigation document or an NCX into a tree of labelled entries, and
 * notes where the landmarks say the body matter begins. NavigationReader takes the parser's
 * events, keeps the open elements and the open entries on two stacks, and grows a tree of Node
 * values. Once the parse has succeeded, navigationDrafts cleans the labels and copies the tree
 * into drafts. A broken rule sets a flag and aborts the parse, and the caller then gets
 * invalidNavigation without a partial tree.
 */
#include "documents/epub/package/epub_navigation_parser.h"

#include "documents/epub/xml/epub_safe_xml.h"
#include "platform/text/whitespace.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace lumavoce {

namespace {

// An entry while it is being read. Nodes live on the heap, so the raw pointers in m_stack stay
// good when a vector of siblings grows and moves its elements.
struct Node {
    QString label;
    std::optional<QString> href;
    std::vector<std::unique_ptr<Node>> children;
};

// One reader serves one document: the entry count and m_sawTOC are never reset.
class NavigationReader : public XMLEventHandler {
public:
    NavigationReader(EPUBNavigationParser::Kind kind, qint64 maximumEntries, qint64 maximumDepth,
                     const EPUBXMLLimits& limits)
        : m_kind(kind)
        , m_maximumEntries(maximumEntries)
        , m_maximumDepth(maximumDepth)
        , budget(limits)
    {
    }

    bool invalid = false;
    std::vector<std::unique_ptr<Node>> roots;
    std::optional<QString> bodyMatterHref;

    void startElement(XMLParser& parser, const QString& elementName, const QString&, const QString& qualifiedName,
                      const XMLAttributes& attributes) override
    {
        if (!budget.enterElement(parser))
            return;
        const QString name = localElementName(elementName, qualifiedName);
        m_elementStack.append(name);
        const qsizetype depth = m_elementStack.size();

        if (m_kind == EPUBNavigationParser::Kind::ncx) {
            if (name == QLatin1String("navmap")) {
                beginTableOfContents(parser, depth);
            } else if (m_inTOC) {
                if (name == QLatin1String("navpoint")) {
                    beginEntry(parser);
                } else if (name == QLatin1String("content")) {
                    // The source goes to the innermost open entry; a content element met before
                    // any entry is ignored.
                    if (!m_stack.empty())
                        m_stack.back()->href = attributeValue(attributes, QStringLiteral("src"));
                } else if (name == QLatin1String("text") && depth >= 2
                           && m_elementStack[depth - 2] == QLatin1String("navlabel")) {
                    // Only a text element directly inside navLabel is captured. Depth counts the
                    // element itself, so at depth 5 it sits at index 4 and its parent at index 3.
                    m_labelCaptureDepth = depth;
                }
            }
            return;
        }

        if (name == QLatin1String("nav")) {
            const QSet<QString> types = attributeTokens(attributeValue(attributes, QStringLiteral("type")));
            const bool isTOC = types.contains(QStringLiteral("toc"))
                || attributeValue(attributes, QStringLiteral("role")).value_or(QString()).toLower()
                    == QLatin1String("doc-toc");
            if (isTOC)
                beginTableOfContents(parser, depth);
            else if (types.contains(QStringLiteral("landmarks")) && !m_landmarksDepth)
                m_landmarksDepth = depth;
        } else if (m_landmarksDepth && !m_inTOC) {
            // The first link of the landmarks marked as body matter; the others are not needed.
            if (name == QLatin1String("a") && !bodyMatterHref
                && attributeTokens(attributeValue(attributes, QStringLiteral("type")))
                       .contains(QStringLiteral("bodymatter")))
                bodyMatterHref = attributeValue(attributes, QStringLiteral("href"));
        } else if (m_inTOC) {
            if (name == QLatin1String("li")) {
                beginEntry(parser);
            } else if (name == QLatin1String("a")) {
                if (m_stack.empty())
                    return;
                Node* entry = m_stack.back();
                // A link in a nested li does not count as a second one here, because that li has
                // its own entry on top of the stack.
                if (entry->href)
                    return refuse(parser);
                entry->href = attributeValue(attributes, QStringLiteral("href"));
                // The outermost capture wins. With a span at depth 6 holding a link at depth 7,
                // the end of the link leaves the capture on until the span closes.
                if (!m_labelCaptureDepth)
                    m_labelCaptureDepth = depth;
            } else if (name == QLatin1String("span")) {
                // Once the entry has its href, a later span adds nothing to the label. Without
                // one, the span supplies the label, as for a heading that is not a link.
                if (!m_stack.empty() && m_stack.back()->href)
                    return;
                if (!m_labelCaptureDepth)
                    m_labelCaptureDepth = depth;
            }
        }
    }

    void endElement(XMLParser&, const QString& elementName, const QString&, const QString& qualifiedName) override
    {
        const QString name = localElementName(elementName, qualifiedName);
        // Read before the element is removed below, so it equals the depth startElement saw. An
        // empty optional never equals it.
        const qsizetype depth = m_elementStack.size();
        if (m_labelCaptureDepth == depth)
            m_labelCaptureDepth.reset();
        const bool closesEntry =
            m_kind == EPUBNavigationParser::Kind::ncx ? name == QLatin1String("navpoint") : name == QLatin1String("li");
        // List items outside the table of contents were never pushed, so their end tags find this
        // stack empty.
        if (closesEntry && !m_stack.empty())
            m_stack.pop_back();
        if (m_tocDepth == depth && (name == QLatin1String("nav") || name == QLatin1String("navmap"))) {
            m_inTOC = false;
            m_tocDepth.reset();
        }
        if (m_landmarksDepth == depth && name == QLatin1String("nav"))
            m_landmarksDepth.reset();
        if (!m_elementStack.isEmpty() && m_elementStack.last() == name)
            m_elementStack.removeLast();
        budget.leaveElement();
    }

    void characters(XMLParser& parser, const QString& text) override
    {
        if (!budget.addText(parser, text))
            return;
        // Text can come in several pieces and from nested elements, so it is appended raw;
        // navigationDrafts collapses the whitespace at the end.
        if (m_labelCaptureDepth && !m_stack.empty())
            m_stack.back()->label.append(text);
    }

private:
    void refuse(XMLParser& parser)
    {
        // Set along with the abort, as parseNavigation tests both this flag and the result of the
        // parse.
        invalid = true;
        parser.abort();
    }

    void beginTableOfContents(XMLParser& parser, qsizetype depth)
    {
        // Only the first table of contents is read; a second one, even after the first closed,
        // makes the document invalid.
        if (m_sawTOC)
            return refuse(parser);
        m_inTOC = true;
        m_sawTOC = true;
        m_tocDepth = depth;
    }

    void beginEntry(XMLParser& parser)
    {
        // Counts entries at every level, before labels are known, so unlabelled ones use up the
        // limit too. With a maximum of 2, the third entry is refused.
        if (++m_entryCount > m_maximumEntries)
            return refuse(parser);
        // The new entry's depth is the number of open entries plus one: with a maximum of 3, an
        // entry inside three open ones would be at depth 4 and is refused.
        if (qint64(m_stack.size()) + 1 > m_maximumDepth)
            return refuse(parser);
        auto node = std::make_unique<Node>();
        Node* raw = node.get();
        if (m_stack.empty())
            roots.push_back(std::move(node));
        else
            m_stack.back()->children.push_back(std::move(node));
        // The tree owns the node; the stack only borrows it until its end tag.
        m_stack.push_back(raw);
    }

    EPUBNavigationParser::Kind m_kind;
    qint64 m_maximumEntries;
    qint64 m_maximumDepth;
    EPUBXMLBudget budget;
    std::vector<Node*> m_stack;
    QStringList m_elementStack;
    bool m_inTOC = false;
    bool m_sawTOC = false;
    std::optional<qsizetype> m_tocDepth;
    std::optional<qsizetype> m_landmarksDepth;
    std::optional<qsizetype> m_labelCaptureDepth;
    qint64 m_entryCount = 0;
};

// Recursion goes no deeper than the depth limit beginEntry enforced. An unlabelled node loses its
// href and its children take its place in order: A, an unlabelled node holding B and C, then D
// gives A, B, C, D.
QList<EPUBNavigationDraft> navigationDrafts(const std::vector<std::unique_ptr<Node>>& nodes)
{
    QList<EPUBNavigationDraft> drafts;
    for (const auto& node : nodes) {
        QList<EPUBNavigationDraft> children = navigationDrafts(node->children);
        const QString label = collapsedText(node->label);
        if (label.isEmpty())
            drafts.append(children);
        else
            drafts.append(EPUBNavigationDraft{label, node->href, std::move(children)});
    }
    return drafts;
}

} // namespace

bool EPUBNavigationDraft::operator==(const EPUBNavigationDraft& other) const
{
    // Comparing the children calls this operator again for each pair, so equal drafts have equal
    // subtrees in the same order.
    return label == other.label && href == other.href && children == other.children;
}

Result<QList<EPUBNavigationDraft>, EPUBExtractionError> EPUBNavigationParser::parse(const QByteArray& document,
                                                                                    Kind kind, qint64 maximumEntries,
                                                                                    qint64 maximumDepth,
                                                                                    const EPUBXMLLimits& limits)
{
    auto navigation = parseNavigation(document, kind, maximumEntries, maximumDepth, limits);
    if (!navigation)
        return navigation.failure();
    return std::move(navigation->tableOfContents);
}

Result<EPUBNavigation, EPUBExtractionError> EPUBNavigationParser::parseNavigation(const QByteArray& document, Kind kind,
                                                                                  qint64 maximumEntries,
                                                                                  qint64 maximumDepth,
                                                                                  const EPUBXMLLimits& limits)
{
    const EPUBExtractionError invalid(EPUBExtractionError::Kind::invalidNavigation);
    auto parser = makeSafeXMLParser(document);
    if (!parser)
        return fail(invalid);
    NavigationReader reader(kind, maximumEntries, maximumDepth, limits);
    if (!parser->parse(reader) || reader.invalid)
        return fail(invalid);
    // A document without a table of contents gets here too and yields an empty list, not a
    // failure.
    return EPUBNavigation{navigationDrafts(reader.roots), std::move(reader.bodyMatterHref)};
}

} // namespace lumavoce
