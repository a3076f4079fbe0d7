// The loaded book's title and cover in the now-playing information.

#include "library/store/reading/book_reading.h"

#include "playback/continuous_player.h"

#include <QPointer>

namespace lumavoce {

void BookReading::setVisibleReaderIsDark(bool value)
{
    // Stored before the early return below, so the getter reports the latest appearance even when
    // no cover is requested.
    m_visibleReaderIsDark = value;
    const auto& plan = m_parts.player.plan();
    const std::optional<QUuid> activeID =
        m_activeDocument ? std::optional<QUuid>(m_activeDocument->id()) : std::nullopt;
    const std::optional<QString> key =
        nowPlayingArtworkKeyFor(activeID, plan ? std::optional<QUuid>(plan->documentID) : std::nullopt,
                                m_parts.publishesBookMetadata, m_host.appearance(), value);
    // The lines after this dereference the active document and its ID unchecked, so they rely on a
    // key coming back only while a book is active.
    if (!key)
        return;
    const ManagedDocument document = m_host.managedFileURL(*m_activeDocument);
    const QUuid bookID = *activeID;
    QPointer<BookReading> self(this);
    m_nowPlayingArtwork.request(
        *key, document, [](ManagedDocument book) { return DesktopCoverLoader::sharedCoverImage(book); },
        [self, bookID] {
            // The book can be closed or switched while its cover loads; the result counts only
            // while the active document and the player's plan both still carry the ID captured at
            // the request.
            if (!self || !self->m_activeDocument || self->m_activeDocument->id() != bookID)
                return false;
            const auto& current = self->m_parts.player.plan();
            return current && current->documentID == bookID;
        },
        [self, displayName = m_activeDocument->displayName()](const SharedCoverImage& cover) {
            if (self)
                self->m_parts.player.setNowPlayingMetadata(makeNowPlayingArtwork(displayName, cover));
        });
}

} // namespace lumavoce
