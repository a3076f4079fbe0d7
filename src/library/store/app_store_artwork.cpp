// AppStore: the loaded book's title and cover in the now-playing information.

#include "library/store/app_store.h"
#include "playback/continuous_player.h"

#include <QPointer>

namespace lumavoce {

void AppStore::setVisibleReaderIsDark(bool value)
{
    m_reading.setVisibleReaderIsDark(value);
    const auto& plan = m_player->plan();
    const std::optional<QUuid> activeID =
        m_activeDocument ? std::optional<QUuid>(m_activeDocument->id()) : std::nullopt;
    const std::optional<QString> key =
        nowPlayingArtworkKeyFor(activeID, plan ? std::optional<QUuid>(plan->documentID) : std::nullopt,
                                m_publishesBookMetadata, m_appearance, value);
    if (!key)
        return;
    const ManagedDocument document = managedFileURL(*m_activeDocument);
    const QUuid bookID = *activeID;
    QPointer<AppStore> self(this);
    const bool started = m_nowPlayingArtwork.request(
        *key, document, [](ManagedDocument book) { return DesktopCoverLoader::sharedCoverImage(book); },
        [self, bookID] {
            if (!self || !self->m_activeDocument || self->m_activeDocument->id() != bookID)
                return false;
            const auto& current = self->m_player->plan();
            return current && current->documentID == bookID;
        },
        [self, displayName = m_activeDocument->displayName()](const SharedCoverImage& cover) {
            if (self)
                self->m_player->setNowPlayingMetadata(makeNowPlayingArtwork(displayName, cover));
        });
    if (started)
        m_reading.setArtworkKey(key);
}

} // namespace lumavoce
