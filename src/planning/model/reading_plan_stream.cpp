#include "planning/model/reading_plan_stream.h"

#include "documents/document_json.h"
#include "planning/model/reading_plan_json.h"

#include <QHash>

#include <vector>

namespace lumavoce {

namespace {

class PlanStream;

// One key of an object and how its value is read into the object's value.
template<class T>
struct Member {
    const char* key;
    bool (*read)(PlanStream& stream, T& value);
    // A required key missing sends the document to the coders.
    bool required = true;
};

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
    // Reads an object whose known keys are `members`, skipping the keys the coders ignore. A
    // known key read twice or a required one missing refuses it.
    template<class T, std::size_t N>
    bool object(T& value, const Member<T> (&members)[N]);
    // A value that may be null: null leaves it empty.
    template<class T, class Read>
    bool nullable(std::optional<T>& value, Read&& read);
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
        while (field < N && key != QByteArrayView(members[field].key))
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
        {"canonicalText", [](auto& s, auto& v) { return s.in.readString(v.canonicalText); }},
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
        {"id", [](auto& s, auto& v) { return s.in.readString(v.id); }},
        {"documentID", [](auto& s, auto& v) { return s.uuid(v.documentID); }},
        {"pageRange", [](auto& s, auto& v) { return s.pageRange(v.pageRange); }},
        {"sourceRange", [](auto& s, auto& v) { return s.sourceRange(v.sourceRange); }},
        {"sourceText", [](auto& s, auto& v) { return s.in.readString(v.sourceText); }},
        {"spokenText", [](auto& s, auto& v) { return s.in.readString(v.spokenText); }},
        {"role", [](auto& s, auto& v) { return s.named(v.role, &readingStructuralRoleFromJsonName); }},
        {"pause", [](auto& s, auto& v) { return s.pause(v.pause); }},
        {"actions",
         [](auto& s, auto& v) {
             return s.list(v.actions, [&s](NormalizationAction& each) { return s.action(each); });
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
    if (segment.spokenText == segment.sourceText)
        segment.spokenText = segment.sourceText;
    return true;
}

bool PlanStream::skip(SkippedSource& skip)
{
    static constexpr Member<SkippedSource> members[] = {
        {"id", [](auto& s, auto& v) { return s.in.readString(v.id); }},
        {"documentID", [](auto& s, auto& v) { return s.uuid(v.documentID); }},
        {"pageIndex", [](auto& s, auto& v) { return s.in.readInteger(v.pageIndex); }},
        {"sourceRange", [](auto& s, auto& v) { return s.sourceRange(v.sourceRange); }},
        {"sourceText", [](auto& s, auto& v) { return s.in.readString(v.sourceText); }},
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
         [](auto& s, auto& v) { return s.list(v.segments, [&s](ReadingSegment& each) { return s.segment(each); }); }},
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
    return plan;
}

} // namespace

std::optional<ReadingPlan> streamReadingPlan(JsonStreamReader& reader)
{
    return PlanStream(reader).plan();
}

} // namespace lumavoce
