#include "platform/nowplaying/mpris_adaptors.h"

#include "platform/nowplaying/mpris_service.h"

namespace lumavoce {

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service)
{
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_service->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_service->metadata();
}

qlonglong MprisPlayerAdaptor::position() const
{
    return m_service->positionMicroseconds();
}

bool MprisPlayerAdaptor::canControl() const
{
    return m_service->canControl();
}

bool MprisPlayerAdaptor::canSeek() const
{
    return m_service->canSeek();
}

void MprisPlayerAdaptor::Play()
{
    if (m_service->canControl())
        Q_EMIT m_service->playRequested();
}

void MprisPlayerAdaptor::Pause()
{
    if (m_service->canControl())
        Q_EMIT m_service->pauseRequested();
}

void MprisPlayerAdaptor::PlayPause()
{
    if (m_service->canControl())
        Q_EMIT m_service->togglePlayPauseRequested();
}

void MprisPlayerAdaptor::Stop()
{
    if (m_service->canControl())
        Q_EMIT m_service->stopRequested();
}

void MprisPlayerAdaptor::Next()
{
    m_service->skip(1);
}

void MprisPlayerAdaptor::Previous()
{
    m_service->skip(-1);
}

void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    m_service->seekBy(offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackID, qlonglong position)
{
    m_service->setPosition(trackID, position);
}

} // namespace lumavoce
