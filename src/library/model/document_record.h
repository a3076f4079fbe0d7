#pragma once

// One book of the library: what the library shows and orders by, and the book's saved reading
// state. A record is a QObject that lives on the GUI thread inside a ModelContext; every write of
// an attribute emits attributeChanged, also when the value is unchanged (views redraw from it).
// Records compare by identity: two records holding equal values are different records.

#include "library/model/document_record_values.h"

#include <QObject>

namespace lumavoce {

struct ReadingPlan;
struct ReadingSegment;

class ModelContext;

class DocumentRecord final : public QObject {
    Q_OBJECT

public:
    // The values a record takes when created for a freshly imported book.
    inline static const QString initialEngineID = QStringLiteral("apple.system");
    static constexpr qint64 initialExtractionVersion = 6;
    static constexpr qint64 initialPlanVersion = 13;

    // A new record: `lastOpened` is the moment of creation, the position the start of the plan.
    DocumentRecord(const QUuid& id, const QString& displayName, const QString& filePath, const QDateTime& importedAt,
                   qint64 fileSizeBytes);
    ~DocumentRecord() override;

    const DocumentRecordValues& values() const { return m_values; }

    const QUuid& id() const { return m_values.id; }
    const QString& displayName() const { return m_values.displayName; }
    const std::optional<QString>& author() const { return m_values.author; }
    const QString& filePath() const { return m_values.filePath; }
    const QDateTime& importedAt() const { return m_values.importedAt; }
    qint64 fileSizeBytes() const { return m_values.fileSizeBytes; }
    const QDateTime& lastOpened() const { return m_values.lastOpened; }
    qint64 extractionVersion() const { return m_values.extractionVersion; }
    qint64 planVersion() const { return m_values.planVersion; }
    qint64 segmentIndex() const { return m_values.segmentIndex; }
    double segmentOffset() const { return m_values.segmentOffset; }
    qint64 sourcePage() const { return m_values.sourcePage; }
    qint64 sourceLocation() const { return m_values.sourceLocation; }
    float playbackRate() const { return m_values.playbackRate; }
    const std::optional<QString>& voiceID() const { return m_values.voiceID; }
    const QString& engineID() const { return m_values.engineID; }
    const std::optional<QString>& modelVersion() const { return m_values.modelVersion; }
    bool completed() const { return m_values.completed; }
    bool hasResolvedReadingStart() const { return m_values.hasResolvedReadingStart; }
    qint64 readingStartPolicyVersion() const { return m_values.readingStartPolicyVersion; }
    const std::optional<QString>& sha256() const { return m_values.sha256; }
    const std::optional<QDateTime>& fileModifiedAt() const { return m_values.fileModifiedAt; }

    void setAuthor(const std::optional<QString>& value);
    void setLastOpened(const QDateTime& value);
    void setExtractionVersion(qint64 value);
    void setPlanVersion(qint64 value);
    void setSegmentIndex(qint64 value);
    void setSegmentOffset(double value);
    void setSourcePage(qint64 value);
    void setSourceLocation(qint64 value);
    void setPlaybackRate(float value);
    void setVoiceID(const std::optional<QString>& value);
    void setEngineID(const QString& value);
    void setCompleted(bool value);
    void setHasResolvedReadingStart(bool value);
    void setReadingStartPolicyVersion(qint64 value);
    // The managed copy's SHA-256 and the modification time at which it was proven.
    void setFingerprint(const std::optional<QString>& sha256, const std::optional<QDateTime>& modifiedAt);

    // Back to the reading state of a freshly imported book, except that `lastOpened` becomes
    // `importedAt`. Title, author, file and size stay. Does not save.
    void resetReadingState();

    // The saved offset into `segment` when the saved position belongs to this plan and segment
    // (same versions, page and location) and is a finite, non-negative number; else 0.
    double restorableSegmentOffset(const ReadingPlan& plan, const ReadingSegment& segment) const;

    // The context that holds the record, or none before insertion and after it was dropped.
    ModelContext* context() const { return m_context; }

Q_SIGNALS:
    void attributeChanged(lumavoce::DocumentRecordAttribute attribute);

private:
    friend class ModelContext;
    struct FromStore { };
    DocumentRecord(FromStore, DocumentRecordValues values);

    template<class T>
    void write(T DocumentRecordValues::*field, const T& value, DocumentRecordAttribute attribute);
    void restore(const DocumentRecordValues& values);

    DocumentRecordValues m_values;

    // Bookkeeping of the context that holds the record.
    enum class State { unattached, inserted, persisted, deleted, detached };
    State m_state = State::unattached;
    bool m_dirty = false;
    DocumentRecordValues m_savedValues;
    ModelContext* m_context = nullptr;
};

} // namespace lumavoce
