/*
 * Saves the measured layout of a PDF as checksummed JSON, loads it back, and answers lookups from
 * it. Writing encodes the layout to a JSON body, hashes those bytes and wraps both in a fixed
 * frame; reading checks the frame and the hash first and only then streams the JSON into a layout.
 * Records are plain arrays without names, so the encoder and the reader functions must agree on
 * the order of elements, and a change to that order needs a new version number. A loaded layout is
 * then indexed by page and text range, so that a build can look up each earlier measurement.
 */
#include "reader/builder/pdf_layout_cache.h"

#include "foundation/digest.h"
#include "foundation/json.h"
#include "foundation/json_stream.h"
#include "foundation/uuid_text.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace lumavoce {

namespace {

// The file is {"checksum":"<64 hex digits>","layout":<layout>} where the digits are the SHA-256
// of the layout's bytes exactly as written, so the checksum is checked on the bytes before the
// JSON is read.
constexpr QByteArrayView checksumPrefix = "{\"checksum\":\"";
constexpr QByteArrayView layoutInfix = "\",\"layout\":";
// A SHA-256 has 32 bytes, hence 64 digits. The fixed width puts the layout's bytes at a constant
// offset.
constexpr qsizetype hexDigits = 64;

// The flag is only ever cleared here, so one infinite or NaN value anywhere in the layout is still
// known at the end. JSON has no number for such a value.
QJsonValue number(double value, bool& finite)
{
    finite = finite && std::isfinite(value);
    return value;
}

QJsonValue optionalNumber(const std::optional<double>& value, bool& finite)
{
    return value ? number(*value, finite) : QJsonValue(QJsonValue::Null);
}

// `finite` must be true on entry. The object is built in full even after a bad number, and the
// caller has to check the flag before using the result.
QJsonObject encodeLayout(const KeptPDFLayout& layout, bool& finite)
{
    QJsonArray breaks;
    for (const KeptParagraphBreak& each : layout.paragraphBreaks)
        breaks.append(QJsonArray{each.pageIndex, each.previous.location, each.previous.length, each.next.location,
                                 each.next.length, each.startsParagraph});
    QJsonArray blocks;
    for (const KeptBlockLayout& block : layout.blocks) {
        const LayoutMetric& metric = block.metric;
        QJsonValue extent(QJsonValue::Null);
        if (metric.extent)
            extent = QJsonArray{number(metric.extent->y, finite), number(metric.extent->height, finite)};
        QJsonArray colors;
        for (const ReaderTextColorRun& run : block.colorRuns)
            colors.append(QJsonArray{run.range.location, run.range.length, number(run.color.red, finite),
                                     number(run.color.green, finite), number(run.color.blue, finite),
                                     number(run.color.alpha, finite)});
        blocks.append(QJsonArray{
            block.pageIndex, block.range.location, block.range.length, optionalNumber(metric.averageFontSize, finite),
            optionalNumber(metric.maximumFontSize, finite), number(metric.boldFraction, finite),
            number(metric.italicFraction, finite), extent, optionalNumber(metric.positionFromTop, finite), colors});
    }
    QJsonArray outline;
    for (const OutlineMark& mark : layout.outline)
        outline.append(QJsonArray{mark.label, mark.depth, mark.order, mark.pageIndex,
                                  mark.character ? QJsonValue(qint64(*mark.character)) : QJsonValue(QJsonValue::Null)});
    QJsonObject object;
    object.insert(QStringLiteral("version"), currentPDFLayoutCacheVersion);
    object.insert(QStringLiteral("documentID"), uuidText(layout.documentID));
    // Device and inode are unsigned and are stored as signed numbers, possibly negative; the
    // reader's cast back restores the same bits.
    object.insert(QStringLiteral("copy"),
                  QJsonArray{qint64(layout.copy.device), qint64(layout.copy.inode), layout.copy.size,
                             layout.copy.modifiedNanoseconds});
    object.insert(QStringLiteral("outlineLimits"),
                  QJsonArray{layout.outlineLimits.maximumEntries, layout.outlineLimits.maximumDepth,
                             layout.outlineLimits.maximumLabelUTF16Units});
    object.insert(QStringLiteral("pageCount"), layout.pageCount);
    object.insert(QStringLiteral("pageTexts"), QString(hexDigest(layout.pageTextsDigest)));
    object.insert(QStringLiteral("paragraphBreaks"), breaks);
    object.insert(QStringLiteral("blocks"), blocks);
    object.insert(QStringLiteral("outline"), outline);
    return object;
}

// Reads the layout member by member; any step that does not find exactly what it expects
// stops, and the file is no layout.
class LayoutReader {
public:
    explicit LayoutReader(QByteArrayView bytes)
        : m_in(bytes)
    {
    }

    // Walks the whole file again from its first brace. The checksum value is skipped here because
    // decodePDFLayoutCache has already compared it with the body.
    std::optional<KeptPDFLayout> read()
    {
        KeptPDFLayout layout;
        if (!m_in.beginObject())
            return std::nullopt;
        QByteArrayView key;
        if (!m_in.nextKey(key) || key != "checksum" || !m_in.skipValue() || !m_in.nextKey(key) || key != "layout")
            return std::nullopt;
        if (!m_in.beginObject())
            return std::nullopt;
        // Every member exactly once, nothing else.
        static constexpr const char* members[] = {"blocks",        "copy",      "documentID", "outline",
                                                  "outlineLimits", "pageCount", "pageTexts",  "paragraphBreaks",
                                                  "version"};
        // Members may come in any order. These flags refuse a repeated name inside the loop and a
        // missing one after it, so no field silently keeps its default.
        bool seen[std::size(members)] = {};
        while (m_in.nextKey(key)) {
            const auto* found = std::find_if(std::begin(members), std::end(members),
                                             [&](const char* name) { return key == QByteArrayView(name); });
            if (found == std::end(members) || seen[found - members])
                return std::nullopt;
            seen[found - members] = true;
            if (!readMember(QByteArrayView(*found), layout))
                return std::nullopt;
        }
        if (std::find(std::begin(seen), std::end(seen), false) != std::end(seen))
            return std::nullopt;
        // nextKey returns false at the end of an object as well as on an error, so failed() has to
        // tell the two apart. After that the outer object must hold no third member.
        if (m_in.failed() || m_in.nextKey(key) || !m_in.finish())
            return std::nullopt;
        return layout;
    }

private:
    // Reads the value of one member and checks what can be judged from that value alone. False
    // stops the whole read, so a partly filled layout never leaves the reader.
    bool readMember(QByteArrayView key, KeptPDFLayout& layout)
    {
        if (key == "version") {
            qint64 version = 0;
            return m_in.readInteger(version) && version == currentPDFLayoutCacheVersion;
        }
        if (key == "documentID") {
            QString text;
            if (!m_in.readString(text))
                return false;
            layout.documentID = QUuid::fromString(text);
            // QUuid::fromString takes several spellings, such as braces or lower case. Converting
            // back and comparing accepts only the one that the encoder writes.
            return !layout.documentID.isNull() && uuidText(layout.documentID) == text;
        }
        if (key == "copy") {
            qint64 device = 0;
            qint64 inode = 0;
            if (!m_in.beginArray() || !element(device) || !element(inode) || !element(layout.copy.size)
                || !element(layout.copy.modifiedNanoseconds) || !end())
                return false;
            layout.copy.device = quint64(device);
            layout.copy.inode = quint64(inode);
            return true;
        }
        if (key == "outlineLimits") {
            PDFOutlineLimits& limits = layout.outlineLimits;
            return m_in.beginArray() && element(limits.maximumEntries) && element(limits.maximumDepth)
                && element(limits.maximumLabelUTF16Units) && end();
        }
        if (key == "pageCount")
            return m_in.readInteger(layout.pageCount) && layout.pageCount >= 0;
        if (key == "pageTexts") {
            QString text;
            if (!m_in.readString(text) || text.size() != hexDigits)
                return false;
            layout.pageTextsDigest = QByteArray::fromHex(text.toLatin1());
            // QByteArray::fromHex skips characters that are not hex digits, so a damaged text
            // would still yield some bytes. Encoding them again and comparing exposes that.
            return hexDigest(layout.pageTextsDigest) == text;
        }
        if (key == "paragraphBreaks")
            return list([&] { return readBreak(layout); });
        if (key == "blocks")
            return list([&] { return readBlock(layout); });
        if (key == "outline")
            return list([&] { return readMark(layout); });
        return false;
    }

    // `readOne` must consume exactly the element that nextElement has just moved to. An empty
    // array is accepted; the last check separates a proper end from a failed read.
    template<class ReadOne>
    bool list(ReadOne&& readOne)
    {
        if (!m_in.beginArray())
            return false;
        while (m_in.nextElement()) {
            if (!readOne())
                return false;
        }
        return !m_in.failed();
    }

    bool element(qint64& value) { return m_in.nextElement() && m_in.readInteger(value); }
    bool element(double& value) { return m_in.nextElement() && m_in.readNumber(value); }
    // A JSON null stands for an absent value, so that "not measured" stays different from 0.
    // Anything else has to be a number.
    bool element(std::optional<double>& value)
    {
        if (!m_in.nextElement())
            return false;
        if (m_in.skipNull()) {
            value.reset();
            return true;
        }
        double number = 0;
        if (!m_in.readNumber(number))
            return false;
        value = number;
        return true;
    }
    // A range takes up two neighbouring elements, location and then length, not an array of its
    // own. An invalid pair is refused here, so the ranges in a decoded layout are valid.
    bool element(SourceRange& range) { return element(range.location) && element(range.length) && range.isValid(); }
    // Closes a fixed-length array: a surplus element is refused just like broken input.
    bool end() { return !m_in.nextElement() && !m_in.failed(); }

    // A break is one flat array of six elements. [3, 100, 40, 141, 35, true] says that on page
    // index 3 a paragraph starts between the range at 100 with length 40 and the range at 141 with
    // length 35.
    bool readBreak(KeptPDFLayout& layout)
    {
        KeptParagraphBreak each;
        if (!m_in.beginArray() || !element(each.pageIndex) || !element(each.previous) || !element(each.next)
            || !m_in.nextElement() || !m_in.readBool(each.startsParagraph) || !end())
            return false;
        layout.paragraphBreaks.append(each);
        return true;
    }

    // A block has ten elements: page, location, length, average and maximum size, bold and italic
    // share, extent, position from the top, and colour runs. The extent is either null or an inner
    // array of y and height.
    bool readBlock(KeptPDFLayout& layout)
    {
        KeptBlockLayout block;
        LayoutMetric& metric = block.metric;
        if (!m_in.beginArray() || !element(block.pageIndex) || !element(block.range) || !element(metric.averageFontSize)
            || !element(metric.maximumFontSize) || !element(metric.boldFraction) || !element(metric.italicFraction)
            || !m_in.nextElement())
            return false;
        if (!m_in.skipNull()) {
            PDFVerticalExtent extent;
            if (!m_in.beginArray() || !element(extent.y) || !element(extent.height) || !end())
                return false;
            metric.extent = extent;
        }
        if (!element(metric.positionFromTop) || !m_in.nextElement() || !m_in.beginArray())
            return false;
        while (m_in.nextElement()) {
            ReaderTextColorRun run;
            if (!m_in.beginArray() || !element(run.range) || !element(run.color.red) || !element(run.color.green)
                || !element(run.color.blue) || !element(run.color.alpha) || !end())
                return false;
            block.colorRuns.append(run);
        }
        // The loop also stops on an error, so that is checked first; end() then closes the block's
        // own array, not the one with the colours.
        if (m_in.failed() || !end())
            return false;
        layout.blocks.append(std::move(block));
        return true;
    }

    bool readMark(KeptPDFLayout& layout)
    {
        OutlineMark mark;
        if (!m_in.beginArray() || !m_in.nextElement() || !m_in.readString(mark.label) || !element(mark.depth)
            || !element(mark.order) || !element(mark.pageIndex) || !m_in.nextElement())
            return false;
        // A null means the mark carries no character position, which is not the same as position
        // 0.
        if (!m_in.skipNull()) {
            qint64 character = 0;
            if (!m_in.readInteger(character))
                return false;
            mark.character = qsizetype(character);
        }
        if (!end())
            return false;
        layout.outline.append(std::move(mark));
        return true;
    }

    JsonStreamReader m_in;
};

} // namespace

// The page count, and each page's index and length ahead of its text, make page borders part of
// the digest: "ab" and "c" hash differently from "a" and "bc". Numbers and UTF-16 units go in as
// they lie in memory, so the result depends on the machine's byte order.
QByteArray pdfPageTextsDigest(const QList<SourcePage>& pages)
{
    Sha256 hash;
    const qint64 count = pages.size();
    hash.add(QByteArrayView(reinterpret_cast<const char*>(&count), sizeof count));
    for (const SourcePage& page : pages) {
        const qint64 head[2] = {page.pageIndex, qint64(page.canonicalText.size())};
        hash.add(QByteArrayView(reinterpret_cast<const char*>(head), sizeof head));
        hash.add(QByteArrayView(reinterpret_cast<const char*>(page.canonicalText.constData()),
                                page.canonicalText.size() * qsizetype(sizeof(QChar))));
    }
    return hash.digest();
}

QString pdfLayoutCacheFileName(const QUuid& documentID)
{
    return uuidText(documentID) + QStringLiteral(".layout.json");
}

std::optional<QByteArray> encodePDFLayoutCache(const KeptPDFLayout& layout)
{
    bool finite = true;
    const QByteArray body = serializeJson(encodeLayout(layout, finite));
    // Only now is the flag complete, since encodeLayout clears it while building the body.
    if (!finite)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(checksumPrefix.size() + hexDigits + layoutInfix.size() + body.size() + 1);
    bytes.append(checksumPrefix.data(), checksumPrefix.size());
    // The hash covers the very bytes appended below. Serializing the layout a second time, or
    // reformatting the body, could break the match.
    bytes.append(hexDigest(sha256(body)).toLatin1());
    bytes.append(layoutInfix.data(), layoutInfix.size());
    bytes.append(body);
    bytes.append('}');
    return bytes;
}

std::optional<KeptPDFLayout> decodePDFLayoutCache(QByteArrayView bytes)
{
    // The prefix has 13 bytes, the digits 64 and the infix 11, so the body starts at offset 88.
    const qsizetype bodyStart = checksumPrefix.size() + hexDigits + layoutInfix.size();
    // The size test has to come first, because the slices need that many bytes. It asks for at
    // least 90: the 88 in front, one byte of body and the closing brace.
    if (bytes.size() <= bodyStart + 1 || !bytes.startsWith(checksumPrefix)
        || bytes.sliced(checksumPrefix.size() + hexDigits, layoutInfix.size()) != layoutInfix || !bytes.endsWith('}'))
        return std::nullopt;
    const QByteArrayView body = bytes.sliced(bodyStart, bytes.size() - bodyStart - 1);
    if (bytes.sliced(checksumPrefix.size(), hexDigits) != hexDigest(sha256(body)).toLatin1())
        return std::nullopt;
    // A matching checksum shows that the bytes are intact, not that they form a layout of this
    // version, so the reader still checks every member.
    return LayoutReader(bytes).read();
}

bool writePDFLayoutCache(const SafeDirectory& dataFolder, const KeptPDFLayout& layout)
{
    const std::optional<QByteArray> bytes = encodePDFLayoutCache(layout);
    // A layout that can't be encoded stops here, before the folder is touched, so an earlier file
    // stays as it was.
    return bytes && dataFolder.writeFileAtomically(pdfLayoutCacheFileName(layout.documentID), *bytes).hasValue();
}

std::optional<KeptPDFLayout> readPDFLayoutCache(const SafeDirectory& dataFolder, const QUuid& documentID,
                                                qint64 maxBytes)
{
    auto contents = dataFolder.readFile(pdfLayoutCacheFileName(documentID), {.maxBytes = maxBytes});
    if (!contents)
        return std::nullopt;
    std::optional<KeptPDFLayout> layout = decodePDFLayoutCache(contents->bytes);
    // The name alone does not prove whose layout this is: a file copied under another book's name
    // has a good checksum but the wrong identifier. Only the identifier is compared here; the
    // copy's identity, the page text digest and the outline limits are returned for the caller to
    // compare.
    if (!layout || layout->documentID != documentID)
        return std::nullopt;
    return layout;
}

bool removePDFLayoutCache(const SafeDirectory& dataFolder, const QUuid& documentID)
{
    return dataFolder.removeFile(pdfLayoutCacheFileName(documentID)).hasValue();
}

// Hashes the same fields that the key's operator== compares, so equal keys get equal hashes. A
// field added to the key belongs in both.
size_t qHash(const PDFLayoutAnswers::BreakKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.pageIndex, key.previous, key.next);
}

size_t qHash(const PDFLayoutAnswers::BlockKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.pageIndex, key.range);
}

// Keeps a reference to the layout, not a copy, so the layout must outlive this object and stay
// unchanged. If two entries share a key, the later one replaces the earlier.
PDFLayoutAnswers::PDFLayoutAnswers(const KeptPDFLayout& layout)
    : m_layout(layout)
{
    m_breaks.reserve(layout.paragraphBreaks.size());
    for (const KeptParagraphBreak& each : layout.paragraphBreaks)
        m_breaks.insert(BreakKey{each.pageIndex, each.previous, each.next}, each.startsParagraph);
    m_blocks.reserve(layout.blocks.size());
    for (qsizetype index = 0; index < layout.blocks.size(); ++index) {
        const KeptBlockLayout& block = layout.blocks[index];
        // The table holds positions in layout.blocks, which avoids copying metrics and colour
        // runs; reordering that list would make lookups return other blocks.
        m_blocks.insert(BlockKey{block.pageIndex, block.range}, index);
    }
}

// An empty result means that the question was never recorded, while false is a recorded verdict of
// no paragraph break. Callers must not treat them alike. Both ranges have to match exactly; an
// overlap finds nothing.
std::optional<bool> PDFLayoutAnswers::startsParagraph(qint64 pageIndex, const SourceRange& previous,
                                                      const SourceRange& next) const
{
    const auto found = m_breaks.constFind(BreakKey{pageIndex, previous, next});
    if (found == m_breaks.constEnd())
        return std::nullopt;
    return *found;
}

// The pointer leads into the layout given to the constructor and is valid only as long as that
// layout is. It is null when no block was kept for exactly this page and range.
const KeptBlockLayout* PDFLayoutAnswers::block(qint64 pageIndex, const SourceRange& range) const
{
    const auto found = m_blocks.constFind(BlockKey{pageIndex, range});
    return found == m_blocks.constEnd() ? nullptr : &m_layout.blocks[*found];
}

} // namespace lumavoce
