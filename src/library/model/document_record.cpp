/*
 * Holds one book's values in memory and tells listeners about each write. The public setters go
 * through write, which stores the value, marks the record dirty and emits attributeChanged; none
 * of them touches the library file. ModelContext reads the dirty mark when it saves, and on a
 * rollback calls restore with the values last saved. A record made by the public constructor is
 * unattached until a context takes it, while the FromStore constructor makes one that counts as
 * saved from the start.
 */
#include "library/model/document_record.h"

#include "library/model/model_context.h"
#include "planning/model/reading_plan.h"

#include <cmath>

namespace lumavoce {

using A = DocumentRecordAttribute;

QString attributeName(DocumentRecordAttribute attribute)
{
    // Indexed by the enum's value, so the names must keep the enum's order. The index is not
    // checked; a value outside 0 to 21 would read past the table.
    static const char* const names[documentRecordAttributeCount] = {
        "id",
        "displayName",
        "author",
        "filePath",
        "importedAt",
        "fileSizeBytes",
        "lastOpened",
        "extractionVersion",
        "planVersion",
        "segmentIndex",
        "segmentOffset",
        "sourcePage",
        "sourceLocation",
        "playbackRate",
        "voiceID",
        "engineID",
        "modelVersion",
        "completed",
        "hasResolvedReadingStart",
        "readingStartPolicyVersion",
        "sha256",
        "fileModifiedAt",
    };
    return QString::fromLatin1(names[static_cast<int>(attribute)]);
}

DocumentRecord::DocumentRecord(const QUuid& id, const QString& displayName, const QString& filePath,
                               const QDateTime& importedAt, qint64 fileSizeBytes)
{
    // Declared defaults first, then the inputs and the fresh reading state; no observer exists yet.
    m_values.author.reset();
    m_values.planVersion = 0;
    m_values.voiceID.reset();
    m_values.modelVersion.reset();
    m_values.completed = false;
    m_values.hasResolvedReadingStart = false;
    m_values.readingStartPolicyVersion = 0;

    m_values.id = id;
    m_values.displayName = displayName;
    m_values.filePath = filePath;
    m_values.importedAt = importedAt;
    m_values.fileSizeBytes = fileSizeBytes;
    m_values.lastOpened = QDateTime::currentDateTimeUtc();
    m_values.extractionVersion = initialExtractionVersion;
    m_values.planVersion = initialPlanVersion;
    m_values.segmentIndex = 0;
    m_values.segmentOffset = 0.0;
    m_values.sourcePage = 0;
    m_values.sourceLocation = 0;
    m_values.playbackRate = 1.0f;
    m_values.engineID = initialEngineID;
}

// m_values is declared before m_savedValues and so is initialised first; the saved copy is taken
// from it, since the argument has been moved from by then.
DocumentRecord::DocumentRecord(FromStore, DocumentRecordValues values)
    : m_values(std::move(values))
    , m_state(State::persisted)
    , m_savedValues(m_values)
{
}

DocumentRecord::~DocumentRecord() = default;

template<class T>
void DocumentRecord::write(T DocumentRecordValues::*field, const T& value, DocumentRecordAttribute attribute)
{
    // The value is stored before the signal goes out, so a slot called directly reads the new one.
    // An equal value still marks the record dirty, which costs an UPDATE at the next save.
    m_values.*field = value;
    m_dirty = true;
    Q_EMIT attributeChanged(attribute);
}

void DocumentRecord::setAuthor(const std::optional<QString>& value)
{
    write(&DocumentRecordValues::author, value, A::author);
}
void DocumentRecord::setLastOpened(const QDateTime& value)
{
    write(&DocumentRecordValues::lastOpened, value, A::lastOpened);
}
void DocumentRecord::setExtractionVersion(qint64 value)
{
    write(&DocumentRecordValues::extractionVersion, value, A::extractionVersion);
}
void DocumentRecord::setPlanVersion(qint64 value)
{
    write(&DocumentRecordValues::planVersion, value, A::planVersion);
}
void DocumentRecord::setSegmentIndex(qint64 value)
{
    write(&DocumentRecordValues::segmentIndex, value, A::segmentIndex);
}
void DocumentRecord::setSegmentOffset(double value)
{
    write(&DocumentRecordValues::segmentOffset, value, A::segmentOffset);
}
void DocumentRecord::setSourcePage(qint64 value)
{
    write(&DocumentRecordValues::sourcePage, value, A::sourcePage);
}
void DocumentRecord::setSourceLocation(qint64 value)
{
    write(&DocumentRecordValues::sourceLocation, value, A::sourceLocation);
}
void DocumentRecord::setPlaybackRate(float value)
{
    write(&DocumentRecordValues::playbackRate, value, A::playbackRate);
}
void DocumentRecord::setVoiceID(const std::optional<QString>& value)
{
    write(&DocumentRecordValues::voiceID, value, A::voiceID);
}
void DocumentRecord::setFingerprint(const std::optional<QString>& sha256, const std::optional<QDateTime>& modifiedAt)
{
    // Two writes give two signals: a slot that runs on the first sees the new digest beside the
    // old time.
    write(&DocumentRecordValues::sha256, sha256, A::sha256);
    write(&DocumentRecordValues::fileModifiedAt, modifiedAt, A::fileModifiedAt);
}
void DocumentRecord::setEngineID(const QString& value)
{
    write(&DocumentRecordValues::engineID, value, A::engineID);
}
void DocumentRecord::setCompleted(bool value)
{
    write(&DocumentRecordValues::completed, value, A::completed);
}
void DocumentRecord::setHasResolvedReadingStart(bool value)
{
    write(&DocumentRecordValues::hasResolvedReadingStart, value, A::hasResolvedReadingStart);
}
void DocumentRecord::setReadingStartPolicyVersion(qint64 value)
{
    write(&DocumentRecordValues::readingStartPolicyVersion, value, A::readingStartPolicyVersion);
}

void DocumentRecord::resetReadingState()
{
    setLastOpened(m_values.importedAt);
    setExtractionVersion(initialExtractionVersion);
    setPlanVersion(initialPlanVersion);
    setSegmentIndex(0);
    setSegmentOffset(0.0);
    setSourcePage(0);
    setSourceLocation(0);
    setPlaybackRate(1.0f);
    setVoiceID(std::nullopt);
    setEngineID(initialEngineID);
    // modelVersion has no setter of its own. For a persisted record, a rollback can take this and
    // the writes around it back until the context saves.
    write(&DocumentRecordValues::modelVersion, std::optional<QString>(), A::modelVersion);
    setCompleted(false);
    setHasResolvedReadingStart(false);
    setReadingStartPolicyVersion(0);
}

double DocumentRecord::restorableSegmentOffset(const ReadingPlan& plan, const ReadingSegment& segment) const
{
    // A mismatch means that the offset was measured in another plan. A record at versions 6 and 13
    // gives 0 for a plan at 6 and 14, whatever its position.
    if (m_values.extractionVersion != plan.extractionVersion || m_values.planVersion != plan.planVersion)
        return 0.0;
    if (m_values.sourcePage != segment.pageRange.lowerBound || m_values.sourceLocation != segment.sourceRange.location)
        return 0.0;
    // A NULL offset in the store is read as NaN, which compares false with 0, so the sign test
    // alone would let it through.
    if (!std::isfinite(m_values.segmentOffset) || m_values.segmentOffset < 0)
        return 0.0;
    return m_values.segmentOffset;
}

void DocumentRecord::restore(const DocumentRecordValues& values)
{
    // All values are in place and the dirty mark is cleared before the first signal, so slots see
    // the restored record as a whole, and a write made by a slot marks it dirty again.
    m_values = values;
    m_dirty = false;
    for (int attribute = 0; attribute < documentRecordAttributeCount; ++attribute)
        Q_EMIT attributeChanged(static_cast<DocumentRecordAttribute>(attribute));
}

} // namespace lumavoce
