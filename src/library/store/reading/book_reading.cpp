/*
 * Holds the reading part's observable state and its lazily made worker. Each setter of that state
 * passes its field and its change signal to one shared template, which compares, stores and then
 * emits, so setting an equal value stays silent.
 */
#include "library/store/reading/book_reading.h"

#include "foundation/uuid_text.h"

namespace lumavoce {

BookReading::BookReading(ReadingHost& host, ReadingServices& services, Parts parts, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_services(services)
    , m_parts(std::move(parts))
{
}

BookReading::~BookReading() = default;

QString BookReading::overrideKey(const QUuid& documentID)
{
    return uuidText(documentID);
}

SerialWorker& BookReading::worker()
{
    if (!m_worker)
        m_worker = std::make_unique<SerialWorker>(QStringLiteral("reading plans"));
    return *m_worker;
}

void BookReading::writePreference(const QString& key, const QVariant& value)
{
    if (m_parts.preferences)
        m_parts.preferences->setValue(key, value);
}

template<class T>
void BookReading::assign(T& field, const T& value, void (BookReading::*changed)())
{
    // Pointers compare by address, so a newly built presentation with the same content still
    // notifies, while a rate of 1.5 set over 1.5 does not.
    if (field == value)
        return;
    // Stored before the signal goes out, so a directly connected slot that calls the getter
    // already sees the new value.
    field = value;
    Q_EMIT(this->*changed)();
}

void BookReading::setActiveDocument(DocumentRecord* value)
{
    assign(m_activeDocument, value, &BookReading::activeDocumentChanged);
}
void BookReading::setReaderPresentation(const std::shared_ptr<const ReaderPresentation>& value)
{
    assign(m_readerPresentation, value, &BookReading::readerPresentationChanged);
}
void BookReading::setPreferredVoiceID(const QString& value)
{
    assign(m_preferredVoiceID, value, &BookReading::preferredVoiceIDChanged);
}
void BookReading::setPreferredPlaybackRateValue(std::optional<float> value)
{
    assign(m_preferredPlaybackRate, value, &BookReading::preferredPlaybackRateChanged);
}
void BookReading::setReadingLanguageOverrides(const QMap<QString, QString>& value)
{
    assign(m_readingLanguageOverrides, value, &BookReading::readingLanguageOverridesChanged);
}

} // namespace lumavoce
