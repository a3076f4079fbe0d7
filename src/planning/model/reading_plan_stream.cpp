#include "planning/model/reading_plan_stream.h"

#include "documents/document_json.h"
#include "foundation/huge_pages.h"
#include "foundation/text_slab.h"
#include "planning/model/reading_plan_json.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

namespace lumavoce {

namespace {

class PlanStream;

// One key of an object and how its value is read into the object's value.
template<class T>
struct Member {
    QByteArrayView key;
    bool (*read)(PlanStream& stream, T& value);
    // A required key missing sends the document to the coders.
    bool required = true;
};

class PlanStream {
public:
    PlanStream(JsonStreamReader& in, qint64 documentBytes)
        : in(in)
        , m_blockBytes(qsizetype(std::clamp<qint64>(documentBytes / 2, qint64(128) << 10, qint64(8) << 20)))
        , m_slab(m_blockBytes)
    {
    }

    std::optional<ReadingPlan> plan();

private:
    bool uuid(QUuid& value);
    bool sourceRange(SourceRange& range);
    bool pageRange(PageRange& range);
    bool pause(PauseMetadata& pause);
    bool shortText(QString& value);
    // The next string, kept in the slab.
    bool slabText(QString& value);
    // A string as readStringView gives it, kept in the slab.
    QString inSlab(QByteArrayView bytes, QStringView escaped);
    bool action(NormalizationAction& action);
    bool segment(ReadingSegment& segment);
    bool skip(SkippedSource& skip);
    template<class T, class Read>
    bool list(QList<T>& items, Read&& read);
    // A short list gathered in `scratch` and copied into a list of its exact size.
    template<class T, class Read>
    bool shortList(QList<T>& items, std::vector<T>& scratch, Read&& read);
    // A value decoded by its coder from the small tree the reader builds for it.
    template<class T>
    bool coded(T& value);
    template<class E, class FromName>
    bool named(E& value, FromName fromName);
    bool ranges(std::optional<SourceRanges>& ranges);
    // Reads an object whose known keys are `members`, skipping the keys the coders ignore. A
    // known key read twice or a required one missing refuses it.
    template<class T, std::size_t N>
    bool object(T& value, const Member<T> (&members)[N]);
    // A value that may be null: null leaves it empty.
    template<class T, class Read>
    bool nullable(std::optional<T>& value, Read&& read);
    bool textBlock(SourceTextBlock& block);
    bool page(SourcePage& page);
    bool sourceText(QString& text);
    bool spokenText(QString& text);
    void shareSourceTexts(ReadingPlan& plan);
    struct PendingSource;
    QByteArrayView bytesOf(const PendingSource& source) const;
    // The characters of a source text that was written with escapes.
    QStringView textOf(const PendingSource& source) const;
    // The source text of the segment being read, when it waits for its page.
    PendingSource* pendingSourceOfSegment();

    JsonStreamReader& in;
    // Texts and the source bytes waiting for their pages are kept in blocks of half the
    // document's size (128 KiB to 8 MiB): few allocations for a long plan, little waste for a
    // short one.
    qsizetype m_blockBytes = 0;
    TextSlab m_slab;
    // Every segment names the same document: its text is parsed once.
    QString m_lastUuidText;
    QUuid m_lastUuid;
    QString m_text;
    QHash<QString, QString> m_shortTexts;
    QHash<QByteArray, QString> m_plainShortTexts;
    std::vector<NormalizationAction> m_actions; // the segment's rewrites as they are read

    // A segment's source text is the text of its page at its range, but the pages come after
    // the segments: each source text is kept as its bytes (or, written with escapes, its
    // characters) until the pages are read, then shared with its page where it is that text (as
    // it is in every sound plan), so that the plan holds it once. A text the pages do not hold
    // is decoded then.
    struct PendingSource {
        qsizetype segment = 0;
        qsizetype block = 0;
        qsizetype offset = 0;
        qsizetype size = 0;     // in bytes
        bool utf16 = false;     // kept as characters, not UTF-8
        bool spokenToo = false; // the spoken text was written the same
    };
    qsizetype m_segment = -1; // the segment being read
    std::vector<PendingSource> m_pendingSources;
    std::vector<QByteArray> m_sourceBlocks;
};

// Whether UTF-8 `plain`, read as QString::fromUtf8 reads it (a leading byte order mark dropped),
// is `text`.
bool readsAs(QByteArrayView plain, QStringView text)
{
    if (plain.startsWith("\xef\xbb\xbf"))
        plain = plain.sliced(3);
    return QAnyStringView::equal(QUtf8StringView(plain), text);
}

bool isAscii(QByteArrayView bytes)
{
    unsigned char high = 0;
    for (const char c : bytes)
        high |= static_cast<unsigned char>(c);
    return high < 0x80;
}

bool PlanStream::uuid(QUuid& value)
{
    if (!in.readString(m_text))
        return false;
    if (m_text != m_lastUuidText) {
        auto decoded = JsonCoder<QUuid>::decode(QJsonValue(m_text), JsonPath::root());
        if (!decoded)
            return false;
        m_lastUuidText = m_text;
        m_lastUuid = *decoded;
    }
    value = m_lastUuid;
    return true;
}

template<class E, class FromName>
bool PlanStream::named(E& value, FromName fromName)
{
    if (!in.readString(m_text))
        return false;
    const std::optional<E> found = fromName(m_text);
    if (!found)
        return false;
    value = *found;
    return true;
}

template<class T>
bool PlanStream::coded(T& value)
{
    QJsonValue tree;
    if (!in.readValue(tree))
        return false;
    auto decoded = fromJson<T>(tree);
    if (!decoded)
        return false;
    value = std::move(*decoded);
    return true;
}

template<class T, class Read>
bool PlanStream::list(QList<T>& items, Read&& read)
{
    // A long list of a type that moves as bytes grows in place. Any other is gathered in blocks
    // and moved into a list of its final size once: growing one list would copy it over and over
    // and, while it grows, hold it twice.
    constexpr qsizetype directCount = QTypeInfo<T>::isRelocatable ? std::numeric_limits<qsizetype>::max() : 1024;
    constexpr std::size_t blockCount = 4096;
    std::vector<std::vector<T>> blocks;
    qsizetype total = 0;
    if (!in.beginArray())
        return false;
    while (in.nextElement()) {
        T* item = nullptr;
        if (total < directCount) {
            const qsizetype capacity = items.capacity();
            item = &items.emplace_back();
            // A list that has grown into new room has it mapped in huge pages where it can.
            if (items.capacity() != capacity)
                adviseHugePages(items.data(), items.capacity() * qsizetype(sizeof(T)));
        } else {
            if (blocks.empty() || blocks.back().size() == blockCount)
                blocks.emplace_back().reserve(blockCount);
            item = &blocks.back().emplace_back();
        }
        ++total;
        if (!read(*item))
            return false;
    }
    if (in.failed())
        return false;
    if (!blocks.empty()) {
        items.reserve(total);
        for (std::vector<T>& block : blocks) {
            for (T& item : block)
                items.push_back(std::move(item));
            std::vector<T>().swap(block);
        }
    }
    return true;
}

template<class T, class Read>
bool PlanStream::shortList(QList<T>& items, std::vector<T>& scratch, Read&& read)
{
    scratch.clear();
    if (!in.beginArray())
        return false;
    while (in.nextElement()) {
        if (!read(scratch.emplace_back()))
            return false;
    }
    if (in.failed())
        return false;
    items.reserve(qsizetype(scratch.size()));
    for (T& item : scratch)
        items.push_back(std::move(item));
    return true;
}

template<class T, std::size_t N>
bool PlanStream::object(T& value, const Member<T> (&members)[N])
{
    static_assert(N <= 32);
    if (!in.beginObject())
        return false;
    quint32 seen = 0;
    QByteArrayView key;
    while (in.nextKey(key)) {
        std::size_t field = 0;
        while (field < N && key != members[field].key)
            ++field;
        if (field == N) {
            // A key the coders ignore.
            if (!in.skipValue())
                return false;
            continue;
        }
        const quint32 bit = quint32(1) << field;
        if ((seen & bit) || !members[field].read(*this, value))
            return false;
        seen |= bit;
    }
    if (in.failed())
        return false;
    for (std::size_t field = 0; field < N; ++field) {
        if (members[field].required && !(seen & (quint32(1) << field)))
            return false;
    }
    return true;
}

template<class T, class Read>
bool PlanStream::nullable(std::optional<T>& value, Read&& read)
{
    if (in.skipNull()) {
        value.reset();
        return true;
    }
    return !in.failed() && read(value.emplace());
}

bool PlanStream::sourceRange(SourceRange& range)
{
    static constexpr Member<SourceRange> members[] = {
        {"location", [](auto& s, auto& v) { return s.in.readInteger(v.location); }},
        {"length", [](auto& s, auto& v) { return s.in.readInteger(v.length); }},
    };
    return object(range, members) && range.isValid();
}

bool PlanStream::ranges(std::optional<SourceRanges>& ranges)
{
    return nullable(ranges, [this](SourceRanges& items) {
        return list(items, [this](SourceRange& range) { return sourceRange(range); });
    });
}

bool PlanStream::textBlock(SourceTextBlock& block)
{
    static constexpr Member<SourceTextBlock> members[] = {
        {"sourceRange", [](auto& s, auto& v) { return s.sourceRange(v.sourceRange); }},
        {"role", [](auto& s, auto& v) { return s.named(v.role, &sourceTextBlockRoleFromJsonName); }},
    };
    return object(block, members);
}

bool PlanStream::page(SourcePage& page)
{
    static constexpr Member<SourcePage> members[] = {
        {"documentID", [](auto& s, auto& v) { return s.uuid(v.documentID); }},
        {"pageIndex", [](auto& s, auto& v) { return s.in.readInteger(v.pageIndex); }},
        {"canonicalText", [](auto& s, auto& v) { return s.slabText(v.canonicalText); }},
        {"globalUTF16Range", [](auto& s, auto& v) { return s.sourceRange(v.globalUTF16Range); }},
        {"quality", [](auto& s, auto& v) { return s.coded(v.quality); }},
        {"narrationOmissionRanges", [](auto& s, auto& v) { return s.ranges(v.narrationOmissionRanges); }, false},
        {"genericImageLabelRanges", [](auto& s, auto& v) { return s.ranges(v.genericImageLabelRanges); }, false},
        {"chapterOrdinalRanges", [](auto& s, auto& v) { return s.ranges(v.chapterOrdinalRanges); }, false},
        {"textBlocks",
         [](auto& s, auto& v) {
             return s.nullable(v.textBlocks, [&s](QList<SourceTextBlock>& blocks) {
                 return s.list(blocks, [&s](SourceTextBlock& block) { return s.textBlock(block); });
             });
         },
         false},
        {"footnoteRanges", [](auto& s, auto& v) { return s.ranges(v.footnoteRanges); }, false},
        {"blockReadingOrder", [](auto& s, auto& v) { return s.ranges(v.blockReadingOrder); }, false},
        {"blockContinuationRanges", [](auto& s, auto& v) { return s.ranges(v.blockContinuationRanges); }, false},
        {"raisedRanges", [](auto& s, auto& v) { return s.ranges(v.raisedRanges); }, false},
    };
    return object(page, members);
}

bool PlanStream::pageRange(PageRange& range)
{
    static constexpr Member<PageRange> members[] = {
        {"lowerBound", [](auto& s, auto& v) { return s.in.readInteger(v.lowerBound); }},
        {"upperBound", [](auto& s, auto& v) { return s.in.readInteger(v.upperBound); }},
    };
    return object(range, members) && range.isValid();
}

bool PlanStream::pause(PauseMetadata& pause)
{
    static constexpr Member<PauseMetadata> members[] = {
        {"before", [](auto& s, auto& v) { return s.in.readNumber(v.before); }},
        {"after", [](auto& s, auto& v) { return s.in.readNumber(v.after); }},
    };
    return object(pause, members);
}

bool PlanStream::shortText(QString& value)
{
    // Rewrites replace the same few characters again and again (spaces, line breaks, dashes):
    // each distinct short text is kept once and shared, found by its bytes where it is written
    // without escapes.
    QByteArrayView bytes;
    QStringView escaped;
    if (!in.readStringView(bytes, escaped))
        return false;
    if (!bytes.isNull() && bytes.size() <= 8) {
        auto known = m_plainShortTexts.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (known == m_plainShortTexts.cend())
            known = m_plainShortTexts.insert(bytes.toByteArray(), QString::fromUtf8(bytes));
        value = *known;
        return true;
    }
    if (bytes.isNull() && escaped.size() <= 4) {
        auto known = m_shortTexts.constFind(escaped.toString());
        if (known == m_shortTexts.cend())
            known = m_shortTexts.insert(escaped.toString(), escaped.toString());
        value = *known;
        return true;
    }
    value = inSlab(bytes, escaped);
    return true;
}

QString PlanStream::inSlab(QByteArrayView bytes, QStringView escaped)
{
    return bytes.isNull() ? m_slab.fromText(escaped) : m_slab.fromUtf8(bytes);
}

bool PlanStream::slabText(QString& value)
{
    QByteArrayView bytes;
    QStringView escaped;
    if (!in.readStringView(bytes, escaped))
        return false;
    value = inSlab(bytes, escaped);
    return true;
}

bool PlanStream::action(NormalizationAction& action)
{
    static constexpr Member<NormalizationAction> members[] = {
        {"sourceRange", [](auto& s, auto& v) { return s.sourceRange(v.sourceRange); }},
        {"kind", [](auto& s, auto& v) { return s.named(v.kind, &normalizationActionKindFromJsonName); }},
        {"originalText", [](auto& s, auto& v) { return s.shortText(v.originalText); }},
        {"replacementText", [](auto& s, auto& v) { return s.shortText(v.replacementText); }},
    };
    return object(action, members);
}

bool PlanStream::segment(ReadingSegment& segment)
{
    static constexpr Member<ReadingSegment> members[] = {
        {"id", [](auto& s, auto& v) { return s.slabText(v.id); }},
        {"documentID", [](auto& s, auto& v) { return s.uuid(v.documentID); }},
        {"pageRange", [](auto& s, auto& v) { return s.pageRange(v.pageRange); }},
        {"sourceRange", [](auto& s, auto& v) { return s.sourceRange(v.sourceRange); }},
        {"sourceText", [](auto& s, auto& v) { return s.sourceText(v.sourceText); }},
        {"spokenText", [](auto& s, auto& v) { return s.spokenText(v.spokenText); }},
        {"role", [](auto& s, auto& v) { return s.named(v.role, &readingStructuralRoleFromJsonName); }},
        {"pause", [](auto& s, auto& v) { return s.pause(v.pause); }},
        {"actions",
         [](auto& s, auto& v) {
             return s.shortList(v.actions, s.m_actions, [&s](NormalizationAction& each) { return s.action(each); });
         }},
        {"continuesPreviousSentence",
         [](auto& s, auto& v) {
             return s.nullable(v.continuesPreviousSentence, [&s](bool& continues) { return s.in.readBool(continues); });
         },
         false},
    };
    if (!object(segment, members))
        return false;
    // Most segments are read as written: one string serves both texts.
    if (!pendingSourceOfSegment() && segment.spokenText == segment.sourceText)
        segment.spokenText = segment.sourceText;
    return true;
}

QByteArrayView PlanStream::bytesOf(const PendingSource& source) const
{
    return QByteArrayView(m_sourceBlocks[size_t(source.block)]).sliced(source.offset, source.size);
}

QStringView PlanStream::textOf(const PendingSource& source) const
{
    const QByteArrayView bytes = bytesOf(source);
    return QStringView(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / qsizetype(sizeof(char16_t)));
}

PlanStream::PendingSource* PlanStream::pendingSourceOfSegment()
{
    return !m_pendingSources.empty() && m_pendingSources.back().segment == m_segment ? &m_pendingSources.back()
                                                                                     : nullptr;
}

bool PlanStream::sourceText(QString& text)
{
    QByteArrayView bytes;
    QStringView escaped;
    if (!in.readStringView(bytes, escaped))
        return false;
    // Written with escapes, the text is kept as its characters (UTF-8 cannot hold a lone
    // surrogate, and decoding it would drop a leading byte order mark that Qt keeps here).
    const bool utf16 = bytes.isNull();
    if (utf16)
        bytes = QByteArrayView(reinterpret_cast<const char*>(escaped.utf16()),
                               escaped.size() * qsizetype(sizeof(char16_t)));
    constexpr qsizetype alignment = sizeof(char16_t);
    if (m_sourceBlocks.empty()
        || m_sourceBlocks.back().capacity() - m_sourceBlocks.back().size() < bytes.size() + alignment) {
        QByteArray& added = m_sourceBlocks.emplace_back();
        added.reserve(std::max(m_blockBytes, bytes.size() + alignment));
        adviseHugePages(added.data(), added.capacity());
    }
    QByteArray& block = m_sourceBlocks.back();
    if (utf16 && block.size() % alignment != 0)
        block.append('\0');
    m_pendingSources.push_back({m_segment, qsizetype(m_sourceBlocks.size()) - 1, block.size(), bytes.size(), utf16});
    block.append(bytes);
    text = QString();
    return true;
}

bool PlanStream::spokenText(QString& text)
{
    QByteArrayView bytes;
    QStringView escaped;
    if (!in.readStringView(bytes, escaped))
        return false;
    if (PendingSource* source = pendingSourceOfSegment()) {
        bool same = false;
        if (source->utf16)
            same = bytes.isNull() ? escaped == textOf(*source) : readsAs(bytes, textOf(*source));
        else
            same = bytes.isNull() ? readsAs(bytesOf(*source), escaped) : bytes == bytesOf(*source);
        if (same) {
            source->spokenToo = true;
            text = QString();
            return true;
        }
    }
    text = inSlab(bytes, escaped);
    return true;
}

void PlanStream::shareSourceTexts(ReadingPlan& plan)
{
    QHash<qint64, const SourcePage*> pages;
    pages.reserve(plan.sourcePages.size());
    for (const SourcePage& page : plan.sourcePages)
        pages.emplace(page.pageIndex, &page);
    for (const PendingSource& pending : m_pendingSources) {
        ReadingSegment& segment = plan.segments[pending.segment];
        const SourcePage* page = pages.value(segment.pageRange.lowerBound);
        const SourceRange range = segment.sourceRange;
        const bool inPage = page && range.location >= 0 && range.length >= 0
            && range.location <= page->canonicalText.size() - range.length;
        const QStringView part =
            inPage ? QStringView(page->canonicalText).sliced(range.location, range.length) : QStringView();
        const auto shared = [&] { return sharedPart(page->canonicalText, range.location, range.length); };
        if (pending.utf16) {
            const QStringView text = textOf(pending);
            segment.sourceText = inPage && text == part ? shared() : m_slab.fromText(text);
        } else if (const QByteArrayView bytes = bytesOf(pending); inPage && isAscii(bytes)) {
            segment.sourceText = QLatin1StringView(bytes) == part ? shared() : m_slab.fromUtf8(bytes);
        } else {
            segment.sourceText = inPage && readsAs(bytes, part) ? shared() : m_slab.fromUtf8(bytes);
        }
        if (pending.spokenToo || segment.spokenText == segment.sourceText)
            segment.spokenText = segment.sourceText;
    }
    m_pendingSources = {};
    m_sourceBlocks = {};
}

bool PlanStream::skip(SkippedSource& skip)
{
    static constexpr Member<SkippedSource> members[] = {
        {"id", [](auto& s, auto& v) { return s.slabText(v.id); }},
        {"documentID", [](auto& s, auto& v) { return s.uuid(v.documentID); }},
        {"pageIndex", [](auto& s, auto& v) { return s.in.readInteger(v.pageIndex); }},
        {"sourceRange", [](auto& s, auto& v) { return s.sourceRange(v.sourceRange); }},
        {"sourceText", [](auto& s, auto& v) { return s.slabText(v.sourceText); }},
        {"reason", [](auto& s, auto& v) { return s.named(v.reason, &skippedSourceReasonFromJsonName); }},
    };
    return object(skip, members);
}

std::optional<ReadingPlan> PlanStream::plan()
{
    static constexpr Member<ReadingPlan> members[] = {
        {"documentID", [](auto& s, auto& v) { return s.uuid(v.documentID); }},
        {"sourcePages",
         [](auto& s, auto& v) { return s.list(v.sourcePages, [&s](SourcePage& each) { return s.page(each); }); }},
        {"segments",
         [](auto& s, auto& v) {
             return s.list(v.segments, [&s](ReadingSegment& each) {
                 ++s.m_segment;
                 return s.segment(each);
             });
         }},
        {"skips", [](auto& s, auto& v) { return s.list(v.skips, [&s](SkippedSource& each) { return s.skip(each); }); }},
        {"warnings", [](auto& s, auto& v) { return s.coded(v.warnings); }},
        {"quality", [](auto& s, auto& v) { return s.coded(v.quality); }},
        {"extractionVersion", [](auto& s, auto& v) { return s.in.readInteger(v.extractionVersion); }},
        {"planVersion", [](auto& s, auto& v) { return s.in.readInteger(v.planVersion); }},
        {"languageMetadata",
         [](auto& s, auto& v) {
             return s.nullable(v.languageMetadata, [&s](auto& metadata) { return s.coded(metadata); });
         },
         false},
        {"languageOverride",
         [](auto& s, auto& v) {
             return s.nullable(v.languageOverride, [&s](auto& languageOverride) { return s.coded(languageOverride); });
         },
         false},
    };
    ReadingPlan plan;
    if (!object(plan, members) || !in.finish())
        return std::nullopt;
    shareSourceTexts(plan);
    return plan;
}

} // namespace

std::optional<ReadingPlan> streamReadingPlan(JsonStreamReader& reader, qint64 documentBytes)
{
    return PlanStream(reader, documentBytes).plan();
}

} // namespace lumavoce
