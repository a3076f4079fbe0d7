/*
 * Works out which artwork belongs to the loaded book and runs the cover load for it. The key joins
 * the book's id with the reader's darkness, so a change of either asks for a new load. A request
 * with a new key cancels the load before it and starts a detached coroutine, which shares the
 * current key and a cancellation token with the object that started it. The cover reaches the
 * caller's apply function only if both still stand when it arrives.
 */
#include "library/store/reading/now_playing_artwork.h"

#include "foundation/uuid_text.h"
#include "playback/now_playing_info.h"

namespace lumavoce {

std::optional<QString> nowPlayingArtworkKeyFor(const std::optional<QUuid>& activeDocumentID,
                                               const std::optional<QUuid>& planDocumentID, bool publishesBookMetadata,
                                               AppAppearance appearance, bool readerIsDark)
{
    if (!publishesBookMetadata || !activeDocumentID || !planDocumentID || *planDocumentID != *activeDocumentID)
        return std::nullopt;
    // With the appearance set to dark, a light reader still gives ":dark"; readerIsDark counts
    // only for system.
    const bool dark = appearance == AppAppearance::system ? readerIsDark : appearance == AppAppearance::dark;
    return uuidText(*activeDocumentID) + (dark ? QStringLiteral(":dark") : QStringLiteral(":light"));
}

PlayerNowPlayingMetadata makeNowPlayingArtwork(const QString& displayName, const SharedCoverImage& cover)
{
    // A book without a cover of its own gets no artwork (not the brand image).
    return makeNowPlayingArtwork(displayName, cover.isFallback ? QImage() : cover.image);
}

namespace {

// The parameters are values because the coroutine outlives the call that starts it. The shared key
// stays readable even after the requests object is destroyed.
QCoro::Task<void> runArtworkLoad(NowPlayingArtworkRequests::Load load, ManagedDocument document, QString key,
                                 std::shared_ptr<std::optional<QString>> currentKey, CancellationToken token,
                                 NowPlayingArtworkRequests::StillWanted stillWanted,
                                 NowPlayingArtworkRequests::Apply apply)
{
    // Named before co_await: g++ 12 mishandles temporaries inside co_await expressions.
    auto loading = load(document);
    SharedCoverImage cover = co_await loading;
    // The key comparison drops a stale result even when the cancellation arrives late.
    if (token.isCancelled() || *currentKey != key || (stillWanted && !stillWanted()))
        co_return;
    apply(cover);
}

} // namespace

NowPlayingArtworkRequests::~NowPlayingArtworkRequests()
{
    reset();
}

bool NowPlayingArtworkRequests::request(const QString& key, const ManagedDocument& document, Load load,
                                        StillWanted stillWanted, Apply apply)
{
    if (m_key == key)
        return false;
    m_token.cancel();
    // The cancelled token stays with the old load; reusing it would make the new load discard its
    // cover.
    m_token = CancellationToken();
    m_key = key;
    *m_currentKey = key;
    // Both keys are set by now because a QCoro task starts running at once, and a load that needs
    // no wait compares the key before this call returns.
    [[maybe_unused]] auto detached =
        runArtworkLoad(std::move(load), document, key, m_currentKey, m_token, std::move(stillWanted), std::move(apply));
    return true;
}

void NowPlayingArtworkRequests::reset()
{
    m_token.cancel();
    m_key.reset();
    m_currentKey->reset();
}

} // namespace lumavoce
