/*
 * Reads the two XML documents that describe a book's contents: the container, which gives the path
 * of the package document, and the package document itself. In each case an event reader gathers
 * raw values while the XML is parsed, and the parse function then checks and resolves them.
 * Because references between elements are checked only after the whole document has been read, the
 * order of manifest, spine and metadata within it does not matter. The package is built in steps,
 * with the manifest first, since the spine check and the choice of special items both look into
 * it.
 */
#include "documents/epub/package/epub_package_parser.h"

#include "documents/epub/xml/epub_resource_path.h"
#include "documents/epub/xml/epub_safe_xml.h"
#include "platform/text/whitespace.h"

#include <QList>
#include <QSet>
#include <QStringList>

namespace lumavoce {

namespace {

using Error = EPUBExtractionError;
using Kind = EPUBExtractionError::Kind;

// The ninth package rootfile makes the container invalid; rootfiles of other media types do not
// count.
constexpr qsizetype maximumPackageRootfiles = 8;

// Both media types are written in lower case and must stay so, as they are compared with values
// already lowered.
const QString packageMediaType = QStringLiteral("application/oebps-package+xml");
const QString ncxMediaType = QStringLiteral("application/x-dtbncx+xml");

// A metadata value with its whitespace collapsed and composed; empty counts as absent.
std::optional<QString> normalized(const QString& text)
{
    QString value = collapsedText(text);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// Collects the paths of the package documents a container lists, in document order. Everything
// else is passed over but still goes through the budget.
class ContainerReader : public XMLEventHandler {
public:
    explicit ContainerReader(const EPUBXMLLimits& limits)
        : budget(limits)
    {
    }

    QStringList rootfiles;
    bool invalid = false;
    EPUBXMLBudget budget;

    void startElement(XMLParser& parser, const QString& elementName, const QString&, const QString& qualifiedName,
                      const XMLAttributes& attributes) override
    {
        if (!budget.enterElement(parser))
            return;
        if (localElementName(elementName, qualifiedName) != QLatin1String("rootfile"))
            return;
        const auto fullPath = attributeValue(attributes, QStringLiteral("full-path"));
        const auto mediaType = attributeValue(attributes, QStringLiteral("media-type"));
        // A rootfile lacking either attribute, or of another media type, is skipped and does not
        // fail the container.
        if (!fullPath || !mediaType || mediaType->toLower() != packageMediaType)
            return;
        rootfiles.append(*fullPath);
        if (rootfiles.size() > maximumPackageRootfiles) {
            invalid = true;
            parser.abort();
        }
    }

    // Balances the enterElement call made for each start tag.
    void endElement(XMLParser&, const QString&, const QString&, const QString&) override { budget.leaveElement(); }

    // The container's text is not used, but it still counts against the limits.
    void characters(XMLParser& parser, const QString& text) override { budget.addText(parser, text); }
};

// A manifest item as written: its href is not yet resolved and its media type not yet lowered.
struct ManifestDraft {
    QString id;
    QString href;
    QString mediaType;
    QSet<QString> properties;
};

// The id is kept beside the text so that parse can find the identifier the package element points
// to.
struct IdentifierDraft {
    std::optional<QString> id;
    QString text;
};

// Gathers the package document's values with little judgement: it refuses only misplaced or
// incomplete item and itemref elements. Duplicates, unknown references and blank values are left
// to EPUBPackageParser::parse.
class PackageReader : public XMLEventHandler {
public:
    explicit PackageReader(const EPUBXMLLimits& limits)
        : budget(limits)
    {
    }

    std::optional<QString> packageVersion;
    std::optional<QString> uniqueIdentifierID;
    QStringList titles;
    QStringList creators;
    QStringList languages;
    QList<IdentifierDraft> identifiers;
    QStringList publishers;
    QList<ManifestDraft> manifestItems;
    QList<EPUBSpineItem> spineItems;
    std::optional<QString> spineTOCID;
    std::optional<QString> legacyCoverItemID;
    std::optional<QString> guideCoverHref;
    std::optional<QString> guideTextHref;
    bool invalid = false;
    EPUBXMLBudget budget;

    void startElement(XMLParser& parser, const QString& elementName, const QString&, const QString& qualifiedName,
                      const XMLAttributes& attributes) override
    {
        if (!budget.enterElement(parser))
            return;
        const QString name = localElementName(elementName, qualifiedName);
        m_elementStack.append(name);
        // The current element has just been pushed, so its parent is the last but one; the root
        // has none and gets an empty name.
        const QString parent = m_elementStack.size() >= 2 ? m_elementStack[m_elementStack.size() - 2] : QString();

        if (name == QLatin1String("package")) {
            packageVersion = attributeValue(attributes, QStringLiteral("version"));
            uniqueIdentifierID = attributeValue(attributes, QStringLiteral("unique-identifier"));
        } else if (name == QLatin1String("metadata")) {
            m_metadataDepth = m_elementStack.size();
        } else if (isCapturedMetadata(name)) {
            // Titles and the like count only inside metadata, and one element is captured at a
            // time. An element nested in a captured one starts no capture of its own, but its text
            // joins the outer value.
            if (m_metadataDepth && !m_currentMetadataElement) {
                m_currentMetadataElement = name;
                m_currentMetadataID = attributeValue(attributes, QStringLiteral("id"));
                m_metadataText.clear();
            }
        } else if (name == QLatin1String("meta")) {
            if (m_metadataDepth) {
                // The older way to mark a cover: a meta named "cover" whose content is a manifest
                // item's id.
                const auto metaName = attributeValue(attributes, QStringLiteral("name"));
                if (metaName && metaName->toLower() == QLatin1String("cover"))
                    legacyCoverItemID = attributeValue(attributes, QStringLiteral("content"));
            }
        } else if (name == QLatin1String("item")) {
            const auto id = attributeValue(attributes, QStringLiteral("id"));
            const auto href = attributeValue(attributes, QStringLiteral("href"));
            const auto mediaType = attributeValue(attributes, QStringLiteral("media-type"));
            // An item outside the manifest, or without id, href or media type, invalidates the
            // whole package; it is not skipped as an incomplete rootfile is.
            if (parent != QLatin1String("manifest") || !id || !href || !mediaType) {
                refuse(parser);
                return;
            }
            manifestItems.append(
                {*id, *href, *mediaType, attributeTokens(attributeValue(attributes, QStringLiteral("properties")))});
        } else if (name == QLatin1String("spine")) {
            spineTOCID = attributeValue(attributes, QStringLiteral("toc"));
        } else if (name == QLatin1String("itemref")) {
            const auto idref = attributeValue(attributes, QStringLiteral("idref"));
            if (parent != QLatin1String("spine") || !idref) {
                refuse(parser);
                return;
            }
            const auto linear = attributeValue(attributes, QStringLiteral("linear"));
            // Only "no", in any case, takes an item out of the linear order. A missing attribute,
            // "yes" or any other value leaves it linear.
            spineItems.append({*idref, !(linear && linear->toLower() == QLatin1String("no"))});
        } else if (name == QLatin1String("reference")) {
            // The type is a set of tokens, so one reference can serve as both cover and text. For
            // each of the two, the first reference that has an href wins.
            const QSet<QString> types = attributeTokens(attributeValue(attributes, QStringLiteral("type")));
            if (types.contains(QStringLiteral("cover")) && !guideCoverHref)
                guideCoverHref = attributeValue(attributes, QStringLiteral("href"));
            if (types.contains(QStringLiteral("text")) && !guideTextHref)
                guideTextHref = attributeValue(attributes, QStringLiteral("href"));
        }
    }

    void endElement(XMLParser&, const QString& elementName, const QString&, const QString& qualifiedName) override
    {
        const QString name = localElementName(elementName, qualifiedName);
        // Matches only the end of the element being captured. The text is stored as read, blank or
        // not, because parse decides what a blank value means.
        if (m_currentMetadataElement == name) {
            if (name == QLatin1String("title"))
                titles.append(m_metadataText);
            else if (name == QLatin1String("creator"))
                creators.append(m_metadataText);
            else if (name == QLatin1String("language"))
                languages.append(m_metadataText);
            else if (name == QLatin1String("publisher"))
                publishers.append(m_metadataText);
            else if (name == QLatin1String("identifier"))
                identifiers.append({m_currentMetadataID, m_metadataText});
            // Ends the capture; without this the next metadata element would not be picked up.
            m_currentMetadataElement.reset();
            m_currentMetadataID.reset();
            m_metadataText.clear();
        }
        if (name == QLatin1String("metadata"))
            m_metadataDepth.reset();
        if (!m_elementStack.isEmpty() && m_elementStack.last() == name)
            m_elementStack.removeLast();
        budget.leaveElement();
    }

    void characters(XMLParser& parser, const QString& text) override
    {
        if (!budget.addText(parser, text))
            return;
        if (m_currentMetadataElement)
            m_metadataText.append(text);
    }

private:
    static bool isCapturedMetadata(const QString& name)
    {
        return name == QLatin1String("title") || name == QLatin1String("creator") || name == QLatin1String("language")
            || name == QLatin1String("identifier") || name == QLatin1String("publisher");
    }

    void refuse(XMLParser& parser)
    {
        // The flag records the refusal for parse, which checks it together with the parser's own
        // result.
        invalid = true;
        parser.abort();
    }

    QStringList m_elementStack;
    std::optional<qsizetype> m_metadataDepth;
    std::optional<QString> m_currentMetadataElement;
    std::optional<QString> m_currentMetadataID;
    QString m_metadataText;
};

} // namespace

size_t qHash(const EPUBManifestItem& item, size_t seed) noexcept
{
    // The set is hashed order-independently, as it compares.
    size_t properties = 0;
    for (const QString& property : item.properties)
        properties ^= ::qHash(property, 0);
    // The seed enters only here; the property hashes use a fixed seed of 0 and are combined by
    // XOR, so iteration order cannot change the result.
    return qHashMulti(seed, item.id, item.path, item.mediaType, properties);
}

size_t qHash(const EPUBSpineItem& item, size_t seed) noexcept
{
    return qHashMulti(seed, item.idref, item.isLinear);
}

// The manifest is keyed by item id, so this is a linear scan. The comparison is exact and
// case-sensitive, and in a package built by EPUBPackageParser::parse at most one item can match,
// as duplicate paths are refused there.
std::optional<EPUBManifestItem> EPUBPackage::itemWithPath(const QString& path) const
{
    for (const EPUBManifestItem& item : manifest) {
        if (item.path == path)
            return item;
    }
    return std::nullopt;
}

Result<QString, EPUBExtractionError> EPUBContainerParser::packagePath(const QByteArray& container,
                                                                      const EPUBXMLLimits& limits)
{
    const Error invalid(Kind::invalidContainer);
    auto parser = makeSafeXMLParser(container);
    if (!parser)
        return fail(invalid);
    ContainerReader reader(limits);
    if (!parser->parse(reader) || reader.invalid || reader.rootfiles.isEmpty())
        return fail(invalid);
    // The first listed package is the one used; further ones matter only for the limit.
    const auto resolved = resolveResourcePath(reader.rootfiles.first(), QString());
    if (!resolved)
        return fail(invalid);
    return resolved->path;
}

Result<EPUBPackage, EPUBExtractionError> EPUBPackageParser::parse(const QByteArray& package, const QString& packagePath,
                                                                  const QString& fallbackTitle,
                                                                  const EPUBXMLLimits& limits)
{
    const Error invalid(Kind::invalidPackageDocument);
    auto parser = makeSafeXMLParser(package);
    if (!parser)
        return fail(invalid);
    PackageReader reader(limits);
    if (!parser->parse(reader) || reader.invalid)
        return fail(invalid);

    EPUBPackage result;
    QSet<QString> paths;
    // Ids must be present and unique, and each href must resolve to a path of its own without a
    // fragment. Paths are compared after resolving, so two different spellings that lead to the
    // same path are refused as well.
    for (const ManifestDraft& draft : reader.manifestItems) {
        if (draft.id.isEmpty() || result.manifest.contains(draft.id))
            return fail(invalid);
        const auto resolved = resolveResourcePath(draft.href, packagePath);
        if (!resolved || resolved->fragment || paths.contains(resolved->path))
            return fail(invalid);
        paths.insert(resolved->path);
        // The media type is lowered here, which the search for NCX items below relies on.
        result.manifest.insert(draft.id, {draft.id, resolved->path, draft.mediaType.toLower(), draft.properties});
    }
    if (result.manifest.isEmpty() || reader.spineItems.isEmpty())
        return fail(invalid);

    QSet<QString> spineIDs;
    // An idref that is not in the manifest and one that appears twice in the spine give the same
    // error, which carries the idref.
    for (const EPUBSpineItem& item : reader.spineItems) {
        if (!result.manifest.contains(item.idref) || spineIDs.contains(item.idref))
            return fail(Error::missingSpineResource(item.idref));
        spineIDs.insert(item.idref);
    }
    result.spine = reader.spineItems;

    // Only the first title counts. If it is blank, the fallback title is used even when a second
    // title has text; if the fallback is blank too, the package is invalid, which keeps the
    // metadata title from ever being empty.
    std::optional<QString> title = reader.titles.isEmpty() ? std::nullopt : normalized(reader.titles.first());
    if (!title)
        title = normalized(fallbackTitle);
    if (!title)
        return fail(invalid);

    // The identifier named by the package's unique-identifier is preferred, then the first one in
    // the document. A named one that turns out blank is still the choice, so the book ends up with
    // no identifier.
    std::optional<QString> identifierText;
    if (reader.uniqueIdentifierID) {
        for (const IdentifierDraft& identifier : reader.identifiers) {
            if (identifier.id && *identifier.id == *reader.uniqueIdentifierID) {
                identifierText = identifier.text;
                break;
            }
        }
    }
    if (!identifierText && !reader.identifiers.isEmpty())
        identifierText = reader.identifiers.first().text;

    QStringList navigationItems;
    QStringList coverImageItems;
    QStringList ncxItems;
    // The manifest is a hash and its iteration order is arbitrary. Taking the first of several
    // matches would be unpredictable, so each list is used only when it holds a single id.
    for (const EPUBManifestItem& item : std::as_const(result.manifest)) {
        if (item.properties.contains(QStringLiteral("nav")))
            navigationItems.append(item.id);
        if (item.properties.contains(QStringLiteral("cover-image")))
            coverImageItems.append(item.id);
        if (item.mediaType == ncxMediaType)
            ncxItems.append(item.id);
    }
    if (navigationItems.size() > 1 || coverImageItems.size() > 1)
        return fail(invalid);
    if (!navigationItems.isEmpty())
        result.navigationItemID = navigationItems.first();

    // An NCX named by the spine settles the matter, even if the manifest holds several; the id is
    // taken as written, without a lookup in the manifest. Only when the spine names none must the
    // NCX item be the sole one.
    if (reader.spineTOCID) {
        result.ncxItemID = reader.spineTOCID;
    } else {
        if (ncxItems.size() > 1)
            return fail(invalid);
        if (!ncxItems.isEmpty())
            result.ncxItemID = ncxItems.first();
    }

    // A guide reference that does not resolve just leaves the path unset, unlike a manifest href,
    // which fails the package. A fragment on it is dropped.
    if (reader.guideCoverHref) {
        if (const auto resolved = resolveResourcePath(*reader.guideCoverHref, packagePath))
            result.guideCoverPath = resolved->path;
    }
    result.guideTextHref = reader.guideTextHref;

    result.metadata.title = *title;
    // Blank creators, and blank languages below, are left out; the rest keep their document order.
    for (const QString& creator : std::as_const(reader.creators)) {
        if (auto value = normalized(creator))
            result.metadata.creators.append(*value);
    }
    for (const QString& language : std::as_const(reader.languages)) {
        if (auto value = normalized(language))
            result.metadata.languages.append(*value);
    }
    // As with the title, only the first publisher is looked at, and a blank one counts as absent.
    result.metadata.publisher = reader.publishers.isEmpty() ? std::nullopt : normalized(reader.publishers.first());
    result.metadata.packageVersion = reader.packageVersion;
    result.metadata.identifier = identifierText ? normalized(*identifierText) : std::nullopt;

    // An item with the cover-image property takes precedence over the legacy meta, whose id is
    // passed on without checking that the manifest has it.
    result.coverItemID =
        coverImageItems.isEmpty() ? reader.legacyCoverItemID : std::optional<QString>(coverImageItems.first());
    return result;
}

} // namespace lumavoce
