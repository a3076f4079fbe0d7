#include "planning/model/reading_plan_stream.h"

#include "documents/document_json.h"
#include "planning/model/reading_plan_json.h"

#include <QHash>

#include <vector>

namespace lumavoce {

namespace {

// Which of an object's known keys were read: a key read twice or a required one missing sends
// the document to the coders.
class Fields {
public:
    bool take(int field)
    {
        const quint32 bit = quint32(1) << field;
        if (m_seen & bit)
            return false;
        m_seen |= bit;
        return true;
    }
    bool hasAll(quint32 required) const { return (m_seen & required) == required; }

private:
    quint32 m_seen = 0;
};

constexpr quint32 allOf(int count)
{
    return (quint32(1) << count) - 1;
}

// The index of `key` in `names`, or -1 for a key the coders ignore.
template<std::size_t N>
int fieldOf(QByteArrayView key, const char* const (&names)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (key == QByteArrayView(names[i]))
            return int(i);
    }
    return -1;
}

class PlanStream {
public:
    explicit PlanStream(JsonStreamReader& in)
        : in(in)
    {
    }

    std::optional<ReadingPlan> plan();

private:
    bool uuid(QUuid& value);
    bool sourceRange(SourceRange& range);
    bool pageRange(PageRange& range);
    bool pause(PauseMetadata& pause);
    bool shortText(QString& value);
    bool action(NormalizationAction& action);
    bool segment(ReadingSegment& segment);
    bool skip(SkippedSource& skip);
    template<class T, class Read>
    bool list(QList<T>& items, Read&& read);
    // A value decoded by its coder from the small tree the reader builds for it.
    template<class T>
    bool coded(T& value);
    template<class E, class FromName>
    bool named(E& value, FromName fromName);
    bool ranges(std::optional<SourceRanges>& ranges);
    bool textBlock(SourceTextBlock& block);
    bool page(SourcePage& page);

    JsonStreamReader& in;
    // Every segment names the same document: its text is parsed once.
    QString m_lastUuidText;
    QUuid m_lastUuid;
    QString m_text;
    QHash<QString, QString> m_shortTexts;
};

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
    // A long list is gathered in blocks and moved into a list of its final size once: growing
    // one list would copy it over and over and, while it grows, hold it twice.
    constexpr qsizetype directCount = 1024;
    constexpr std::size_t blockCount = 4096;
    std::vector<std::vector<T>> blocks;
    qsizetype total = 0;
    if (!in.beginArray())
        return false;
    while (in.nextElement()) {
        T* item = nullptr;
        if (total < directCount) {
            item = &items.emplace_back();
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

bool PlanStream::sourceRange(SourceRange& range)
{
    static const char* const names[] = {"location", "length"};
    if (!in.beginObject())
        return false;
    Fields fields;
    QByteArrayView key;
    while (in.nextKey(key)) {
        const int field = fieldOf(key, names);
        if (field >= 0 && !fields.take(field))
            return false;
        const bool read = field == 0 ? in.readInteger(range.location)
            : field == 1             ? in.readInteger(range.length)
                                     : in.skipValue();
        if (!read)
            return false;
    }
    return !in.failed() && fields.hasAll(allOf(2)) && range.isValid();
}

bool PlanStream::ranges(std::optional<SourceRanges>& ranges)
{
    if (in.skipNull()) {
        ranges.reset();
        return true;
    }
    return !in.failed() && list(ranges.emplace(), [this](SourceRange& range) { return sourceRange(range); });
}

bool PlanStream::textBlock(SourceTextBlock& block)
{
    static const char* const names[] = {"sourceRange", "role"};
    if (!in.beginObject())
        return false;
    Fields fields;
    QByteArrayView key;
    while (in.nextKey(key)) {
        const int field = fieldOf(key, names);
        if (field >= 0 && !fields.take(field))
            return false;
        const bool read = field == 0 ? sourceRange(block.sourceRange)
            : field == 1             ? named(block.role, &sourceTextBlockRoleFromJsonName)
                                     : in.skipValue();
        if (!read)
            return false;
    }
    return !in.failed() && fields.hasAll(allOf(2));
}

bool PlanStream::page(SourcePage& page)
{
    static const char* const names[] = {"documentID",
                                        "pageIndex",
                                        "canonicalText",
                                        "globalUTF16Range",
                                        "quality",
                                        "narrationOmissionRanges",
                                        "genericImageLabelRanges",
                                        "chapterOrdinalRanges",
                                        "textBlocks",
                                        "footnoteRanges",
                                        "blockReadingOrder",
                                        "blockContinuationRanges"};
    if (!in.beginObject())
        return false;
    Fields fields;
    QByteArrayView key;
    while (in.nextKey(key)) {
        const int field = fieldOf(key, names);
        if (field >= 0 && !fields.take(field))
            return false;
        bool read = false;
        switch (field) {
        case 0:
            read = uuid(page.documentID);
            break;
        case 1:
            read = in.readInteger(page.pageIndex);
            break;
        case 2:
            read = in.readString(page.canonicalText);
            break;
        case 3:
            read = sourceRange(page.globalUTF16Range);
            break;
        case 4:
            read = coded(page.quality);
            break;
        case 5:
            read = ranges(page.narrationOmissionRanges);
            break;
        case 6:
            read = ranges(page.genericImageLabelRanges);
            break;
        case 7:
            read = ranges(page.chapterOrdinalRanges);
            break;
        case 8:
            if (in.skipNull()) {
                page.textBlocks.reset();
                read = true;
            } else {
                read = !in.failed()
                    && list(page.textBlocks.emplace(), [this](SourceTextBlock& block) { return textBlock(block); });
            }
            break;
        case 9:
            read = ranges(page.footnoteRanges);
            break;
        case 10:
            read = ranges(page.blockReadingOrder);
            break;
        case 11:
            read = ranges(page.blockContinuationRanges);
            break;
        default:
            read = in.skipValue();
        }
        if (!read)
            return false;
    }
    return !in.failed() && fields.hasAll(allOf(5));
}

bool PlanStream::pageRange(PageRange& range)
{
    static const char* const names[] = {"lowerBound", "upperBound"};
    if (!in.beginObject())
        return false;
    Fields fields;
    QByteArrayView key;
    while (in.nextKey(key)) {
        const int field = fieldOf(key, names);
        if (field >= 0 && !fields.take(field))
            return false;
        const bool read = field == 0 ? in.readInteger(range.lowerBound)
            : field == 1             ? in.readInteger(range.upperBound)
                                     : in.skipValue();
        if (!read)
            return false;
    }
    return !in.failed() && fields.hasAll(allOf(2)) && range.isValid();
}

bool PlanStream::pause(PauseMetadata& pause)
{
    static const char* const names[] = {"before", "after"};
    if (!in.beginObject())
        return false;
    Fields fields;
    QByteArrayView key;
    while (in.nextKey(key)) {
        const int field = fieldOf(key, names);
        if (field >= 0 && !fields.take(field))
            return false;
        const bool read = field == 0 ? in.readNumber(pause.before)
            : field == 1             ? in.readNumber(pause.after)
                                     : in.skipValue();
        if (!read)
            return false;
    }
    return !in.failed() && fields.hasAll(allOf(2));
}

bool PlanStream::shortText(QString& value)
{
    if (!in.readString(value))
        return false;
    // Rewrites replace the same few characters again and again (spaces, line breaks, dashes):
    // each distinct short text is kept once and shared.
    if (value.size() <= 4) {
        auto known = m_shortTexts.constFind(value);
        if (known == m_shortTexts.cend())
            known = m_shortTexts.insert(value, value);
        value = *known;
    }
    return true;
}

bool PlanStream::action(NormalizationAction& action)
{
    static const char* const names[] = {"sourceRange", "kind", "originalText", "replacementText"};
    if (!in.beginObject())
        return false;
    Fields fields;
    QByteArrayView key;
    while (in.nextKey(key)) {
        const int field = fieldOf(key, names);
        if (field >= 0 && !fields.take(field))
            return false;
        bool read = false;
        switch (field) {
        case 0:
            read = sourceRange(action.sourceRange);
            break;
        case 1:
            read = named(action.kind, &normalizationActionKindFromJsonName);
            break;
        case 2:
            read = shortText(action.originalText);
            break;
        case 3:
            read = shortText(action.replacementText);
            break;
        default:
            read = in.skipValue();
        }
        if (!read)
            return false;
    }
    return !in.failed() && fields.hasAll(allOf(4));
}

bool PlanStream::segment(ReadingSegment& segment)
{
    static const char* const names[] = {
        "id",         "documentID", "pageRange", "sourceRange", "sourceText",
        "spokenText", "role",       "pause",     "actions",     "continuesPreviousSentence"};
    if (!in.beginObject())
        return false;
    Fields fields;
    QByteArrayView key;
    while (in.nextKey(key)) {
        const int field = fieldOf(key, names);
        if (field >= 0 && !fields.take(field))
            return false;
        bool read = false;
        switch (field) {
        case 0:
            read = in.readString(segment.id);
            break;
        case 1:
            read = uuid(segment.documentID);
            break;
        case 2:
            read = pageRange(segment.pageRange);
            break;
        case 3:
            read = sourceRange(segment.sourceRange);
            break;
        case 4:
            read = in.readString(segment.sourceText);
            break;
        case 5:
            read = in.readString(segment.spokenText);
            break;
        case 6:
            read = named(segment.role, &readingStructuralRoleFromJsonName);
            break;
        case 7:
            read = pause(segment.pause);
            break;
        case 8:
            read = list(segment.actions, [this](NormalizationAction& each) { return action(each); });
            break;
        case 9:
            if (in.skipNull()) {
                segment.continuesPreviousSentence.reset();
                read = true;
            } else {
                bool continues = false;
                read = !in.failed() && in.readBool(continues);
                segment.continuesPreviousSentence = continues;
            }
            break;
        default:
            read = in.skipValue();
        }
        if (!read)
            return false;
    }
    // Most segments are read as written: one string serves both texts.
    if (segment.spokenText == segment.sourceText)
        segment.spokenText = segment.sourceText;
    return !in.failed() && fields.hasAll(allOf(9));
}

bool PlanStream::skip(SkippedSource& skip)
{
    static const char* const names[] = {"id", "documentID", "pageIndex", "sourceRange", "sourceText", "reason"};
    if (!in.beginObject())
        return false;
    Fields fields;
    QByteArrayView key;
    while (in.nextKey(key)) {
        const int field = fieldOf(key, names);
        if (field >= 0 && !fields.take(field))
            return false;
        bool read = false;
        switch (field) {
        case 0:
            read = in.readString(skip.id);
            break;
        case 1:
            read = uuid(skip.documentID);
            break;
        case 2:
            read = in.readInteger(skip.pageIndex);
            break;
        case 3:
            read = sourceRange(skip.sourceRange);
            break;
        case 4:
            read = in.readString(skip.sourceText);
            break;
        case 5:
            read = named(skip.reason, &skippedSourceReasonFromJsonName);
            break;
        default:
            read = in.skipValue();
        }
        if (!read)
            return false;
    }
    return !in.failed() && fields.hasAll(allOf(6));
}

std::optional<ReadingPlan> PlanStream::plan()
{
    static const char* const names[] = {"documentID",       "sourcePages",     "segments",          "skips",
                                        "warnings",         "quality",         "extractionVersion", "planVersion",
                                        "languageMetadata", "languageOverride"};
    ReadingPlan plan;
    if (!in.beginObject())
        return std::nullopt;
    Fields fields;
    QByteArrayView key;
    while (in.nextKey(key)) {
        const int field = fieldOf(key, names);
        if (field >= 0 && !fields.take(field))
            return std::nullopt;
        bool read = false;
        switch (field) {
        case 0:
            read = uuid(plan.documentID);
            break;
        case 1:
            read = list(plan.sourcePages, [this](SourcePage& each) { return page(each); });
            break;
        case 2:
            read = list(plan.segments, [this](ReadingSegment& each) { return segment(each); });
            break;
        case 3:
            read = list(plan.skips, [this](SkippedSource& each) { return skip(each); });
            break;
        case 4:
            read = coded(plan.warnings);
            break;
        case 5:
            read = coded(plan.quality);
            break;
        case 6:
            read = in.readInteger(plan.extractionVersion);
            break;
        case 7:
            read = in.readInteger(plan.planVersion);
            break;
        case 8:
            read = in.skipNull() || (!in.failed() && coded(plan.languageMetadata.emplace()));
            break;
        case 9:
            read = in.skipNull() || (!in.failed() && coded(plan.languageOverride.emplace()));
            break;
        default:
            read = in.skipValue();
        }
        if (!read)
            return std::nullopt;
    }
    if (in.failed() || !fields.hasAll(allOf(8)) || !in.finish())
        return std::nullopt;
    return plan;
}

} // namespace

std::optional<ReadingPlan> streamReadingPlan(JsonStreamReader& reader)
{
    return PlanStream(reader).plan();
}

} // namespace lumavoce
