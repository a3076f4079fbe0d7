#pragma once

#include "documents/managed_document.h"
#include "foundation/cancellation.h"
#include "library/appearance/app_appearance.h"
#include "library/covers/desktop_cover_loader.h"
#include "playback/player_records.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace lumavoce {

// The artwork key of the loaded book for the reader's darkness: "<UPPER-CASE UUID>:dark" or
// ":light" (the appearance wins over the report unless it is "system"). None when book
// metadata is not published, there is no active book, or the player holds another book.
std::optional<QString> nowPlayingArtworkKeyFor(const std::optional<QUuid>& activeDocumentID,
                                               const std::optional<QUuid>& planDocumentID, bool publishesBookMetadata,
                                               AppAppearance appearance, bool readerIsDark);

// Now-playing metadata of a book: the player's title-and-artwork rule, given the cover only when
// it is the book's own.
PlayerNowPlayingMetadata makeNowPlayingArtwork(const QString& displayName, const SharedCoverImage& cover);

// One artwork load at a time: a new key cancels the previous load, the same key starts nothing,
// and a load whose key was replaced meanwhile changes nothing. GUI thread.
class NowPlayingArtworkRequests {
public:
    using Load = std::function<QCoro::Task<SharedCoverImage>(ManagedDocument)>;
    // Asked once the cover is there; false drops it (the book or the plan moved on).
    using StillWanted = std::function<bool()>;
    using Apply = std::function<void(const SharedCoverImage&)>;

    ~NowPlayingArtworkRequests();

    // Whether a new load started.
    bool request(const QString& key, const ManagedDocument& document, Load load, StillWanted stillWanted, Apply apply);
    // Cancels the load and forgets the key (the store's reset).
    void reset();
    const std::optional<QString>& key() const { return m_key; }

private:
    std::optional<QString> m_key;
    CancellationToken m_token;
    std::shared_ptr<std::optional<QString>> m_currentKey = std::make_shared<std::optional<QString>>();
};

} // namespace lumavoce
