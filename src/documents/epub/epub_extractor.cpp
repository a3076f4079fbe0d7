#include "documents/epub/epub_extractor.h"

#include "documents/epub/package/epub_navigation_parser.h"
#include "documents/epub/package/epub_package_parser.h"
#include "documents/epub/epub_linked_stylesheets.h"
#include "documents/epub/xml/epub_resource_path.h"
#include "foundation/huge_pages.h"
#include "foundation/ordered_parallel.h"
#include "platform/text/roman_numerals.h"
#include "platform/text/whitespace.h"

#include <QSet>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <vector>

namespace lumavoce {

namespace {

using Error = EPUBExtractionError;
using Kind = EPUBExtractionError::Kind;

const QString mimetypePath = QStringLiteral("mimetype");
const QByteArray mimetypeContent = QByteArrayLiteral("application/epub+zip");
const QString containerPath = QStringLiteral("META-INF/container.xml");
const QString xhtmlMediaType = QStringLiteral("application/xhtml+xml");
const QString ncxMediaType = QStringLiteral("application/x-dtbncx+xml");
const QString blockSeparator = QStringLiteral("\n\n");
const QChar sectionSeparator(0x000C);

constexpr qint64 blockSeparatorLength = 2;
constexpr quint16 dataDescriptorFlag = 0x0008;
constexpr qint64 sectionRunBytes = 65536;
constexpr qint64 joinStretchUnits = 524288;
// Some packagers end the media type with a line end; a few bytes of trailing white space are
// accepted, never more, so the entry stays the short uncompressed marker it is meant to be.
constexpr qint64 maximumMimetypeBytes = 64;

bool isMimetypeSize(qint64 size)
{
    return size >= mimetypeContent.size() && size <= maximumMimetypeBytes;
}

// The exact media type, then nothing but CR, LF, space or tab.
bool isMimetypeContent(const QByteArray& bytes)
{
    if (!bytes.startsWith(mimetypeContent))
        return false;
    for (qsizetype i = mimetypeContent.size(); i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            return false;
    }
    return true;
}

bool isProtectionMarker(const QString& lowercasedPath)
{
    return lowercasedPath == QLatin1String("meta-inf/encryption.xml")
        || lowercasedPath == QLatin1String("meta-inf/rights.xml")
        || lowercasedPath == QLatin1String("meta-inf/license.lcpl");
}

bool isAcceptedCoverMediaType(const QString& mediaType)
{
    static const QSet<QString> accepted = {
        QStringLiteral("image/avif"), QStringLiteral("image/gif"),  QStringLiteral("image/heic"),
        QStringLiteral("image/heif"), QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
        QStringLiteral("image/tiff"), QStringLiteral("image/webp"),
    };
    return accepted.contains(mediaType);
}

bool isGenericImageLabel(const QString& text)
{
    static const QSet<QString> labels = {
        QStringLiteral("illustration"), QStringLiteral("[illustration]"), QStringLiteral("image"),
        QStringLiteral("[image]"),      QStringLiteral("picture"),        QStringLiteral("[picture]"),
        QStringLiteral("photo"),        QStringLiteral("[photo]"),
    };
    return labels.contains(trimmedText(text).toLower());
}

bool overlaps(const SourceRange& a, const SourceRange& b)
{
    return a.location < b.end() && b.location < a.end();
}

// An entry that must be a file within `maximumBytes`: missing gives `missing`, too large gives
// expandedEntryTooLarge. Then its bytes.
Result<QByteArray, Error> readBoundedEntry(const EPUBZIPArchive& archive, const QString& path, qint64 maximumBytes,
                                           const Error& missing, const EPUBCancellationCheck& isCancelled)
{
    const auto entry = archive.entry(path);
    if (!entry || entry->isDirectory)
        return fail(missing);
    if (entry->uncompressedSize > maximumBytes)
        return fail(Error::expandedEntryTooLarge(path, entry->uncompressedSize, maximumBytes));
    return archive.data(path, isCancelled);
}

// The stored size of a spine item's document, or 0 when it has none (its reading then fails).
qint64 declaredSize(const EPUBZIPArchive& archive, const EPUBPackage& package, const EPUBSpineItem& spineItem)
{
    const auto found = package.manifest.constFind(spineItem.idref);
    if (found == package.manifest.constEnd())
        return 0;
    const auto entry = archive.entry(found->path);
    return entry ? entry->uncompressedSize : 0;
}

// Splits `count` neighbours into runs whose sizes add up to about `runSize` each: the first index
// of each run, then `count`. Many small pieces then share one hand-over between threads.
template<class SizeOf>
std::vector<qsizetype> runStarts(qsizetype count, qint64 runSize, SizeOf sizeOf)
{
    std::vector<qsizetype> starts;
    qint64 size = runSize;
    for (qsizetype index = 0; index < count; ++index) {
        if (size >= runSize) {
            starts.push_back(index);
            size = 0;
        }
        size += sizeOf(index);
    }
    starts.push_back(count);
    return starts;
}

// Neighbouring spine documents go to a worker together, about `sectionRunBytes` of XHTML at a
// time, so that many short chapters do not each pay for a hand-over between threads.
std::vector<qsizetype> sectionRunStarts(const EPUBZIPArchive& archive, const EPUBPackage& package)
{
    return runStarts(package.spine.size(), sectionRunBytes,
                     [&](qsizetype index) { return declaredSize(archive, package, package.spine[index]); });
}

// The publication's text: the sections' texts, each at its global location, with one section
// separator between neighbours; `length` is the whole text's. Filled by up to `workers`
// threads, each writing its own stretch of about `joinStretchUnits`.
QString joinedSectionTexts(const QList<EPUBSection>& sections, qint64 length, int workers)
{
    QString text;
    text.resize(length);
    QChar* const out = text.data();
    adviseHugePages(out, length * qint64(sizeof(QChar)));
    const std::vector<qsizetype> stretchStarts = runStarts(sections.size(), joinStretchUnits, [&](qsizetype index) {
        return qint64(sections[index].canonicalText.size());
    });

    const auto fill = [&](qsizetype stretch) {
        for (qsizetype index = stretchStarts[size_t(stretch)]; index < stretchStarts[size_t(stretch) + 1]; ++index) {
            const EPUBSection& section = sections[index];
            QChar* at = std::copy(section.canonicalText.cbegin(), section.canonicalText.cend(),
                                  out + section.globalUTF16Range.location);
            if (index + 1 < sections.size())
                *at = sectionSeparator;
        }
        return true;
    };
    ParallelOptions parallel;
    parallel.workers = workers;
    forEachInOrder(qsizetype(stretchStarts.size()) - 1, parallel, fill, [](qsizetype, bool) { return true; });
    return text;
}

// The TOC's running count and the maps it locates entries with.
struct TOCConversion {
    const EPUBExtractor::Configuration& configuration;
    QString navigationPath;
    QString documentPrefix;
    const QHash<QString, qint64>& sectionIndexByPath;
    const QHash<QString, QHash<QString, qint64>>& anchorsByPath;
    qint64 counter = 0;
};

// Where a navigation href leads: its resource and fragment, and the section and the place in its
// text when the book has them.
struct LocatedHref {
    QString resourcePath;
    std::optional<QString> fragment;
    std::optional<qint64> sectionIndex;
    std::optional<qint64> sourceLocationUTF16;
};

std::optional<LocatedHref> locatedHref(const QString& href, const QString& navigationPath,
                                       const QHash<QString, qint64>& sectionIndexByPath,
                                       const QHash<QString, QHash<QString, qint64>>& anchorsByPath)
{
    const auto resolved = resolveResourcePath(href, navigationPath);
    if (!resolved)
        return std::nullopt;
    LocatedHref located{resolved->path, resolved->fragment, std::nullopt, std::nullopt};
    const auto section = sectionIndexByPath.constFind(resolved->path);
    if (section == sectionIndexByPath.constEnd())
        return located;
    located.sectionIndex = *section;
    if (!resolved->fragment) {
        located.sourceLocationUTF16 = 0;
    } else {
        const QHash<QString, qint64> anchors = anchorsByPath.value(resolved->path);
        const auto anchor = anchors.constFind(*resolved->fragment);
        if (anchor != anchors.constEnd())
            located.sourceLocationUTF16 = *anchor;
    }
    return located;
}

Result<QList<EPUBTOCEntry>, Error> makeTOCEntries(const QList<EPUBNavigationDraft>& drafts, TOCConversion& conversion)
{
    QList<EPUBTOCEntry> entries;
    for (const EPUBNavigationDraft& draft : drafts) {
        EPUBTOCEntry entry;
        const qint64 number = conversion.counter++;
        if (draft.label.size() > conversion.configuration.maximumTOCLabelUTF16Units)
            return fail(Error(Kind::invalidNavigation));
        if (draft.href) {
            if (auto located = locatedHref(*draft.href, conversion.navigationPath, conversion.sectionIndexByPath,
                                           conversion.anchorsByPath)) {
                entry.resourcePath = std::move(located->resourcePath);
                entry.fragment = std::move(located->fragment);
                entry.sectionIndex = located->sectionIndex;
                entry.sourceLocationUTF16 = located->sourceLocationUTF16;
            }
        }
        entry.id = conversion.documentPrefix + QString::number(number);
        entry.label = draft.label;
        auto children = makeTOCEntries(draft.children, conversion);
        if (!children)
            return children.failure();
        entry.children = std::move(*children);
        entries.append(std::move(entry));
    }
    return entries;
}

// Where the book says its body matter begins: the landmarks of its navigation document, else the
// older guide's "text" reference. That mark wins over sections before it that call themselves body
// matter (epub:type="bodymatter" inside the text, as some books set on every page, title page and
// contents included); within its own section a mark of the text that lies further on stays.
void applyBodyMatterLandmark(EPUBPublication& publication, const EPUBExtractor::Navigation& navigation,
                             const QString& packagePath, const std::optional<QString>& guideTextHref,
                             const QHash<QString, qint64>& sectionIndexByPath,
                             const QHash<QString, QHash<QString, qint64>>& anchorsByPath)
{
    std::optional<LocatedHref> located;
    if (navigation.bodyMatterHref)
        located = locatedHref(*navigation.bodyMatterHref, navigation.path, sectionIndexByPath, anchorsByPath);
    else if (guideTextHref)
        located = locatedHref(*guideTextHref, packagePath, sectionIndexByPath, anchorsByPath);
    if (!located || !located->sectionIndex || !located->sourceLocationUTF16)
        return;
    for (EPUBSection& section : publication.sections) {
        if (section.sectionIndex != *located->sectionIndex) {
            section.bodyStartLocationUTF16.reset();
            continue;
        }
        section.bodyStartLocationUTF16 =
            std::max(section.bodyStartLocationUTF16.value_or(0), *located->sourceLocationUTF16);
        return;
    }
}

void appendNumber(QString& text, qint64 number)
{
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), number);
    text.append(QLatin1StringView(digits, written.ptr - digits));
}

// What every block ID of a section begins with: "<document>:epub:<section>:".
QString textBlockIDPrefix(const QUuid& documentID, qint64 sectionIndex)
{
    QString prefix = lowercasedDocumentID(documentID) + QLatin1StringView(":epub:");
    appendNumber(prefix, sectionIndex);
    prefix.append(u':');
    return prefix;
}

// The prefix, then "<start>-<end>:<kind>", made in one string: a book has a block ID for every
// paragraph.
QString textBlockID(const QString& prefix, qint64 start, qint64 length, const EPUBTextBlockRole& role)
{
    QString id;
    id.reserve(prefix.size() + 64);
    id.append(prefix);
    appendNumber(id, start);
    id.append(u'-');
    appendNumber(id, start + length);
    id.append(u':');
    switch (role.kind()) {
    case EPUBTextBlockRole::Kind::heading:
        id.append(QLatin1StringView("heading-"));
        appendNumber(id, role.level());
        break;
    case EPUBTextBlockRole::Kind::listItem:
        id.append(QLatin1StringView("list-"));
        appendNumber(id, role.depth());
        break;
    case EPUBTextBlockRole::Kind::title:
        id.append(QLatin1StringView("title"));
        break;
    case EPUBTextBlockRole::Kind::subtitle:
        id.append(QLatin1StringView("subtitle"));
        break;
    case EPUBTextBlockRole::Kind::paragraph:
        id.append(QLatin1StringView("paragraph"));
        break;
    }
    return id;
}

} // namespace

QString makeTextBlockID(const QUuid& documentID, qint64 sectionIndex, qint64 start, qint64 length,
                        const EPUBTextBlockRole& role)
{
    return textBlockID(textBlockIDPrefix(documentID, sectionIndex), start, length, role);
}

QStringList lowercasedEntryPaths(const EPUBZIPArchive& archive)
{
    QStringList paths;
    paths.reserve(archive.entriesByPath().size());
    for (auto it = archive.entriesByPath().cbegin(); it != archive.entriesByPath().cend(); ++it)
        paths.append(it.key().toLower());
    return paths;
}

EPUBExtractor::EPUBExtractor(Configuration configuration, FileReader readFile)
    : m_configuration(configuration)
    , m_readFile(std::move(readFile))
{
    if (!m_readFile)
        m_readFile = [](const QString& path, const FileReadOptions& options) {
            return lumavoce::readFile(path, options);
        };
}

Result<QByteArray, EPUBExtractionError> EPUBExtractor::readArchiveFile(const QUrl& url) const
{
    if (!url.isLocalFile())
        return fail(Error(Kind::sourceMustBeAFileURL));
    const QString path = url.toLocalFile();

    // The size seen before the read; the read itself goes through one descriptor that is
    // checked again (regular file, one link, within the limit), and the two must agree.
    const auto identity = fileIdentity(path);
    if (!identity) {
        switch (identity.error().kind) {
        case SafeFileError::Kind::symbolicLink:
            return fail(Error(Kind::symbolicLinksAreNotSupported));
        case SafeFileError::Kind::notRegularFile:
        case SafeFileError::Kind::notDirectory:
            return fail(Error(Kind::sourceIsNotARegularFile));
        default:
            return fail(Error(Kind::fileMissing));
        }
    }
    if (identity->size > m_configuration.maximumArchiveBytes)
        return fail(Error::archiveTooLarge(identity->size, m_configuration.maximumArchiveBytes));

    FileReadOptions options;
    options.maxBytes = m_configuration.maximumArchiveBytes;
    options.links = LinkPolicy::singleLink;
    const auto contents = m_readFile(path, options);
    if (!contents) {
        switch (contents.error().kind) {
        case SafeFileError::Kind::symbolicLink:
            return fail(Error(Kind::symbolicLinksAreNotSupported));
        case SafeFileError::Kind::notRegularFile:
        case SafeFileError::Kind::notDirectory:
        case SafeFileError::Kind::multipleLinks:
            return fail(Error(Kind::sourceIsNotARegularFile));
        // The file changed between the first look and the read.
        case SafeFileError::Kind::tooLarge:
        case SafeFileError::Kind::changedWhileReading:
            return fail(Error(Kind::invalidZIPArchive));
        default:
            return fail(Error(Kind::fileMissing));
        }
    }
    if (contents->bytes.size() > m_configuration.maximumArchiveBytes)
        return fail(Error::archiveTooLarge(contents->bytes.size(), m_configuration.maximumArchiveBytes));
    if (contents->bytes.size() != identity->size || contents->identity.inode != identity->inode
        || contents->identity.device != identity->device)
        return fail(Error(Kind::invalidZIPArchive));
    return contents->bytes;
}

Result<EPUBExtractor::PackageContext, EPUBExtractionError> EPUBExtractor::openPublicationPackage(
    const QUrl& url, const QString& fallbackTitle, const CancellationToken& cancellation) const
{
    const EPUBCancellationCheck isCancelled = [cancellation] { return cancellation.isCancelled(); };
    auto bytes = readArchiveFile(url);
    if (!bytes)
        return bytes.failure();

    if (isCancelled())
        return fail(Error::cancelled());
    auto archive = EPUBZIPArchive::open(*bytes, m_configuration, isCancelled);
    if (!archive)
        return archive.failure();
    if (isCancelled())
        return fail(Error::cancelled());

    // The container framing: an uncompressed "mimetype" first in the file holding the media type.
    const auto mimetype = archive->entry(mimetypePath);
    if (!mimetype || mimetype->isDirectory || mimetype->compressionMethod != 0 || (mimetype->flags & dataDescriptorFlag)
        || !isMimetypeSize(mimetype->compressedSize) || mimetype->uncompressedSize != mimetype->compressedSize
        || mimetype->localHeaderOffset != 0 || mimetype->localExtraLength != 0)
        return fail(Error(Kind::invalidMimetype));
    const auto mimetypeBytes = archive->data(mimetypePath, isCancelled);
    if (!mimetypeBytes)
        return mimetypeBytes.failure();
    if (!isMimetypeContent(*mimetypeBytes))
        return fail(Error(Kind::invalidMimetype));

    for (const QString& path : lowercasedEntryPaths(*archive)) {
        if (isProtectionMarker(path))
            return fail(Error(Kind::encryptedPublication));
    }

    const auto container = readBoundedEntry(*archive, containerPath, m_configuration.maximumXMLBytes,
                                            Error(Kind::missingContainer), isCancelled);
    if (!container)
        return container.failure();
    const auto packagePath = EPUBContainerParser::packagePath(*container, m_configuration.xmlLimits());
    if (!packagePath)
        return packagePath.failure();

    if (isCancelled())
        return fail(Error::cancelled());
    const auto packageBytes = readBoundedEntry(*archive, *packagePath, m_configuration.maximumXMLBytes,
                                               Error::missingPackageDocument(*packagePath), isCancelled);
    if (!packageBytes)
        return packageBytes.failure();
    auto package = EPUBPackageParser::parse(*packageBytes, *packagePath, fallbackTitle, m_configuration.xmlLimits());
    if (!package)
        return package.failure();
    if (isCancelled())
        return fail(Error::cancelled());
    return PackageContext{std::move(*archive), *packagePath, std::move(*package)};
}

Result<std::optional<EPUBCoverImage>, EPUBExtractionError> EPUBExtractor::coverImage(
    const PackageContext& context, const CancellationToken& cancellation) const
{
    using Cover = std::optional<EPUBCoverImage>;
    const EPUBCancellationCheck isCancelled = [cancellation] { return cancellation.isCancelled(); };
    if (isCancelled())
        return fail(Error::cancelled());

    std::optional<EPUBManifestItem> item;
    if (const auto& coverID = context.package.coverItemID) {
        const auto found = context.package.manifest.constFind(*coverID);
        if (found == context.package.manifest.constEnd())
            return fail(Error(Kind::invalidPackageDocument));
        item = *found;
    } else if (const auto& guidePath = context.package.guideCoverPath) {
        item = context.package.itemWithPath(*guidePath);
    }
    if (!item || !isAcceptedCoverMediaType(item->mediaType))
        return Cover();

    const auto entry = context.archive.entry(item->path);
    if (!entry || entry->isDirectory)
        return fail(Error(Kind::invalidPackageDocument));
    if (entry->uncompressedSize > m_configuration.maximumCoverBytes)
        return fail(Error::coverTooLarge(entry->uncompressedSize, m_configuration.maximumCoverBytes));
    auto bytes = context.archive.data(item->path, isCancelled);
    if (!bytes)
        return bytes.failure();
    if (isCancelled())
        return fail(Error::cancelled());
    return Cover(EPUBCoverImage{item->path, item->mediaType, std::move(*bytes)});
}

Result<EPUBExtractor::Navigation, EPUBExtractionError> EPUBExtractor::navigation(const PackageContext& context) const
{
    const Error invalid(Kind::invalidNavigation);
    const EPUBPackage& package = context.package;
    EPUBNavigationParser::Kind kind;
    EPUBManifestItem item;
    if (package.navigationItemID) {
        const auto found = package.manifest.constFind(*package.navigationItemID);
        if (found == package.manifest.constEnd() || found->mediaType != xhtmlMediaType)
            return fail(invalid);
        kind = EPUBNavigationParser::Kind::navigationDocument;
        item = *found;
    } else if (package.ncxItemID) {
        const auto found = package.manifest.constFind(*package.ncxItemID);
        if (found == package.manifest.constEnd() || found->mediaType != ncxMediaType)
            return fail(invalid);
        kind = EPUBNavigationParser::Kind::ncx;
        item = *found;
    } else {
        return Navigation();
    }

    const auto bytes = readBoundedEntry(context.archive, item.path, m_configuration.maximumXMLBytes, invalid, {});
    if (!bytes) {
        // Only a document over the XML size limit keeps its own error.
        if (bytes.error().kind() == Kind::expandedEntryTooLarge)
            return bytes.failure();
        return fail(invalid);
    }
    auto parsed = EPUBNavigationParser::parseNavigation(*bytes, kind, m_configuration.maximumTOCEntries,
                                                        m_configuration.maximumTOCDepth, m_configuration.xmlLimits());
    if (!parsed)
        return fail(invalid);
    return Navigation{item.path, std::move(parsed->tableOfContents), std::move(parsed->bodyMatterHref)};
}

Result<QList<EPUBTOCEntry>, EPUBExtractionError> EPUBExtractor::tableOfContents(
    const Navigation& navigation, const QUuid& documentID, const QHash<QString, qint64>& sectionIndexByPath,
    const QHash<QString, QHash<QString, qint64>>& anchorsByPath) const
{
    TOCConversion conversion{m_configuration, navigation.path,
                             lowercasedDocumentID(documentID) + QStringLiteral(":epub-toc:"), sectionIndexByPath,
                             anchorsByPath};
    return makeTOCEntries(navigation.drafts, conversion);
}

Result<QList<EPUBTOCEntry>, EPUBExtractionError> EPUBExtractor::tableOfContents(
    const PackageContext& context, const QUuid& documentID, const QHash<QString, qint64>& sectionIndexByPath,
    const QHash<QString, QHash<QString, qint64>>& anchorsByPath) const
{
    const auto read = navigation(context);
    if (!read)
        return read.failure();
    return tableOfContents(*read, documentID, sectionIndexByPath, anchorsByPath);
}

Result<EPUBExtractor::BuiltSection, EPUBExtractionError> EPUBExtractor::buildSection(
    const EPUBParsedSection& parsed, const QUuid& documentID, qint64 sectionIndex, qint64 spineIndex,
    const QString& resourcePath, bool isLinear, qint64 globalStart, const std::optional<QString>& coverResourcePath,
    const Configuration& configuration)
{
    const Error invalid = Error::invalidXHTML(resourcePath);
    BuiltSection built;
    EPUBSection& section = built.section;
    qint64 location = 0;
    QList<qint64> blockStarts;
    blockStarts.reserve(parsed.blocks.size());
    const QString idPrefix = textBlockIDPrefix(documentID, sectionIndex);

    for (const EPUBParsedSection::BlockDraft& draft : parsed.blocks) {
        if (!section.blocks.isEmpty())
            location += blockSeparatorLength;
        const qint64 length = draft.text.size();
        if (location + length > configuration.maximumExtractedUTF16Units)
            return fail(Error::extractedTextTooLarge(location + length, configuration.maximumExtractedUTF16Units));

        qint64 previousEnd = 0;
        for (const SourceRange& range : draft.narrationOmissionRanges) {
            if (!range.isValid() || range.location < previousEnd || range.length < 1 || range.end() > length)
                return fail(invalid);
            previousEnd = range.end();
            section.narrationOmissionRanges.append({range.location + location, range.length});
        }
        for (const SourceRange& range : draft.genericImageLabelRanges) {
            if (!range.isValid() || !range.fitsWithin(length)
                || !isGenericImageLabel(draft.text.mid(range.location, range.length)))
                return fail(invalid);
            for (const SourceRange& omitted : draft.narrationOmissionRanges) {
                if (overlaps(range, omitted))
                    return fail(invalid);
            }
            section.genericImageLabelRanges.append({range.location + location, range.length});
        }
        if (draft.isChapterOrdinal) {
            if (!draft.role.isHeading() || !canonicalRomanNumeralValue(draft.text))
                return fail(invalid);
            section.chapterOrdinalRanges.append({location, length});
        }

        EPUBTextBlock block;
        block.id = textBlockID(idPrefix, location, length, draft.role);
        block.sectionIndex = sectionIndex;
        block.sourceRange = {location, length};
        block.text = draft.text;
        block.role = draft.role;
        block.colorRuns = draft.colorRuns;
        block.narrationOmissionRanges = draft.narrationOmissionRanges;
        block.genericImageLabelRanges = draft.genericImageLabelRanges;
        block.isChapterOrdinal = draft.isChapterOrdinal;
        section.blocks.append(std::move(block));
        blockStarts.append(location);
        location += length;
    }

    QStringList texts;
    texts.reserve(section.blocks.size());
    for (const EPUBTextBlock& block : std::as_const(section.blocks))
        texts.append(block.text);
    section.canonicalText = texts.join(blockSeparator);
    if (section.canonicalText.size() != location)
        return fail(invalid);

    for (auto it = parsed.anchorToBlockIndex.cbegin(); it != parsed.anchorToBlockIndex.cend(); ++it) {
        if (it.value() < 0 || it.value() >= blockStarts.size())
            return fail(invalid);
        built.anchors.insert(it.key(), blockStarts[it.value()]);
    }
    if (parsed.bodyStartBlockIndex) {
        if (*parsed.bodyStartBlockIndex < 0 || *parsed.bodyStartBlockIndex >= blockStarts.size())
            return fail(invalid);
        section.bodyStartLocationUTF16 = blockStarts[*parsed.bodyStartBlockIndex];
    }

    if (coverResourcePath && !parsed.hasVisibleBodyText && parsed.imageSources.size() == 1) {
        const auto image = resolveResourcePath(parsed.imageSources.first(), resourcePath);
        section.isImageOnlyCover = image && !image->fragment && image->path == *coverResourcePath;
    }

    section.id = lowercasedDocumentID(documentID) + QStringLiteral(":epub-section:") + QString::number(sectionIndex);
    section.sectionIndex = sectionIndex;
    section.spineIndex = spineIndex;
    section.resourcePath = resourcePath;
    section.isLinear = isLinear;
    section.title = parsed.title;
    section.globalUTF16Range = {globalStart, location};
    return built;
}

Result<EPUBPublication, EPUBExtractionError> EPUBExtractor::extract(const QUrl& url, const QUuid& documentID,
                                                                    const QString& fallbackTitle,
                                                                    const CancellationToken& cancellation) const
{
    const EPUBCancellationCheck isCancelled = [cancellation] { return cancellation.isCancelled(); };
    if (isCancelled())
        return fail(Error::cancelled());
    auto context = openPublicationPackage(url, fallbackTitle, cancellation);
    if (!context)
        return context.failure();
    if (isCancelled())
        return fail(Error::cancelled());

    const EPUBPackage& package = context->package;
    if (package.spine.size() > m_configuration.maximumSpineItems)
        return fail(Error::tooManySpineItems(package.spine.size(), m_configuration.maximumSpineItems));

    auto cover = coverImage(*context, cancellation);
    if (!cover)
        return cover.failure();
    const std::optional<QString> coverPath = *cover ? std::optional<QString>((*cover)->resourcePath) : std::nullopt;

    if (package.spine.isEmpty())
        return fail(Error(Kind::noReadableContent));

    EPUBPublication publication;
    publication.documentID = documentID;
    publication.metadata = package.metadata;
    publication.sections.reserve(package.spine.size());
    QHash<QString, qint64> sectionIndexByPath;
    QHash<QString, QHash<QString, qint64>> anchorsByPath;
    sectionIndexByPath.reserve(package.spine.size());
    anchorsByPath.reserve(package.spine.size());
    bool readable = false;
    qint64 offset = 0;
    const qint64 limit = m_configuration.maximumExtractedUTF16Units;
    const EPUBZIPArchive& archive = context->archive;
    EPUBLinkedStylesheetsPool stylesheets(archive, package);

    // Each spine document is read, parsed and numbered on a worker, as a section that begins at
    // 0; its place in the publication and the limits of the whole are settled here, in spine
    // order, so the result and the first failure are those of reading one by one.
    const auto readSection = [&](qsizetype index) -> Result<BuiltSection, Error> {
        if (isCancelled())
            return fail(Error::cancelled());
        const EPUBSpineItem& spineItem = package.spine[index];
        const auto found = package.manifest.constFind(spineItem.idref);
        if (found == package.manifest.constEnd())
            return fail(Error::missingSpineResource(spineItem.idref));
        const EPUBManifestItem& item = *found;
        if (item.mediaType != xhtmlMediaType)
            return fail(Error::unsupportedSpineResource(item.path, item.mediaType));

        const auto bytes = readBoundedEntry(archive, item.path, m_configuration.maximumXHTMLBytes,
                                            Error::missingSpineResource(item.path), isCancelled);
        if (!bytes)
            return bytes.failure();
        if (isCancelled())
            return fail(Error::cancelled());

        const EPUBLinkedStylesheetsPool::Loan sheets = stylesheets.borrow();
        const auto parsed = EPUBXHTMLParser::parse(*bytes, item.path, m_configuration.xmlLimits(),
                                                   sheets->loaderFor(item.path, isCancelled), sheets->cache());
        if (!parsed)
            return parsed.failure();
        return buildSection(*parsed, documentID, index, index, item.path, spineItem.isLinear, 0, coverPath,
                            m_configuration);
    };
    std::optional<Error> failure;
    const auto takeSection = [&](qsizetype index, Result<BuiltSection, Error>&& built) {
        // A worker that saw the cancellation may have read its document without a style sheet.
        if (isCancelled())
            failure = Error::cancelled();
        else if (!built)
            failure = built.error();
        if (failure)
            return false;
        EPUBSection& section = built->section;
        if (section.isLinear && !section.blocks.isEmpty())
            readable = true;

        const qint64 end = offset + section.canonicalText.size();
        const bool more = index + 1 < package.spine.size();
        if (end > limit)
            failure = Error::extractedTextTooLarge(end, limit);
        else if (more && end + 1 > limit)
            failure = Error::extractedTextTooLarge(end + 1, limit);
        if (failure)
            return false;
        section.globalUTF16Range.location = offset;
        offset = more ? end + 1 : end;

        sectionIndexByPath.insert(section.resourcePath, index);
        anchorsByPath.insert(section.resourcePath, std::move(built->anchors));
        publication.sections.append(std::move(section));
        return true;
    };
    const std::vector<qsizetype> runStarts = sectionRunStarts(archive, package);
    using SectionRun = std::vector<Result<BuiltSection, Error>>;
    const auto readRun = [&](qsizetype run) {
        SectionRun sections;
        sections.reserve(size_t(runStarts[size_t(run) + 1] - runStarts[size_t(run)]));
        for (qsizetype index = runStarts[size_t(run)]; index < runStarts[size_t(run) + 1]; ++index) {
            sections.push_back(readSection(index));
            if (!sections.back())
                break;
        }
        return sections;
    };
    // The navigation document needs nothing from the sections until its entries are located:
    // this thread reads it while the workers read the spine, and its failure counts only after
    // theirs, as when it was read last.
    std::optional<Result<Navigation, Error>> navigationRead;
    const auto takeRun = [&](qsizetype run, SectionRun&& sections) {
        if (!navigationRead)
            navigationRead = navigation(*context);
        qsizetype index = runStarts[size_t(run)];
        for (Result<BuiltSection, Error>& section : sections) {
            if (!takeSection(index++, std::move(section)))
                return false;
        }
        return true;
    };
    ParallelOptions parallel;
    parallel.workers = m_configuration.workers;
    forEachInOrder(qsizetype(runStarts.size()) - 1, parallel, readRun, takeRun);
    if (failure)
        return fail(*failure);
    if (!readable)
        return fail(Error(Kind::noReadableContent));

    if (isCancelled())
        return fail(Error::cancelled());
    if (!navigationRead)
        navigationRead = navigation(*context);
    if (!*navigationRead)
        return navigationRead->failure();
    auto contents = tableOfContents(**navigationRead, documentID, sectionIndexByPath, anchorsByPath);
    if (!contents)
        return contents.failure();
    if (isCancelled())
        return fail(Error::cancelled());

    publication.tableOfContents = std::move(*contents);
    applyBodyMatterLandmark(publication, **navigationRead, context->packagePath, context->package.guideTextHref,
                            sectionIndexByPath, anchorsByPath);
    publication.cover = std::move(*cover);
    publication.canonicalText = joinedSectionTexts(publication.sections, offset, m_configuration.workers);
    return publication;
}

} // namespace lumavoce
