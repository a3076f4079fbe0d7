/*
 * Plays the part of the app's store for views, holding screen state in fields and owning a fake
 * player that playback commands act on. Highlight calls take one of three routes, tried in order:
 * a preset failure, a real highlight store, or the in-memory list. In the in-memory case, adding
 * and removing both finish by loading, so callers get back the book's current highlights. Commands
 * and setters are separate: only the former are logged.
 */
#include "support/views/fake_store_model.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

namespace {

template<class T>
void assign(FakeStoreModel& model, T& field, const T& value, void (StoreModel::*changed)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(model.*changed)();
}

} // namespace

FakeStoreModel::FakeStoreModel(QObject* parent)
    : StoreModel(parent)
{
}

void FakeStoreModel::setActiveBook(const std::optional<ActiveBook>& value)
{
    assign(*this, m_activeBook, value, &StoreModel::activeBookChanged);
}
void FakeStoreModel::setShowsLibrarySettings(bool value)
{
    assign(*this, m_showsLibrarySettings, value, &StoreModel::showsLibrarySettingsChanged);
}
void FakeStoreModel::setShowsLibraryImporter(bool value)
{
    assign(*this, m_showsLibraryImporter, value, &StoreModel::showsLibraryImporterChanged);
}
void FakeStoreModel::setIsImporting(bool value)
{
    assign(*this, m_isImporting, value, &StoreModel::isImportingChanged);
}
void FakeStoreModel::setReaderPresentation(std::shared_ptr<const ReaderPresentation> value)
{
    // Compares pointers, not contents: an equal presentation in a new object still notifies, and
    // the same object passed again does not.
    if (m_readerPresentation == value)
        return;
    m_readerPresentation = std::move(value);
    Q_EMIT readerPresentationChanged();
}
void FakeStoreModel::setMessage(const std::optional<QString>& value)
{
    assign(*this, m_message, value, &StoreModel::messageChanged);
}
void FakeStoreModel::setShowsReader(bool value)
{
    assign(*this, m_showsReader, value, &StoreModel::showsReaderChanged);
}
void FakeStoreModel::setReaderFontPercent(int value)
{
    // Clamping comes before the comparison: 200 is stored as 160, and a following 170 also becomes
    // 160 and sends no signal.
    assign(*this, m_readerFontPercent, std::clamp(value, 70, 160), &StoreModel::readerFontPercentChanged);
}
void FakeStoreModel::setReaderFollowsSpokenLine(bool value)
{
    assign(*this, m_readerFollowsSpokenLine, value, &StoreModel::readerFollowsSpokenLineChanged);
}
void FakeStoreModel::setAppearance(AppAppearance value)
{
    assign(*this, m_appearance, value, &StoreModel::appearanceChanged);
}
void FakeStoreModel::setVisibleReaderIsDark(bool value)
{
    // Keeps the last value a view reported for a test to inspect; it stays empty until the first
    // report, and no signal is sent.
    visibleReaderIsDark = value;
}

void FakeStoreModel::retryNeuralSpeech()
{
    commands << QStringLiteral("retryNeuralSpeech");
}

void FakeStoreModel::togglePlayback()
{
    commands << QStringLiteral("togglePlayback");
    // Pausing sets the state directly and leaves no entry in the player's own log, while starting
    // goes through play() and adds one there. Without an active book, an inactive player is left
    // alone.
    if (m_player.isActive())
        m_player.setState(PlaybackState::paused);
    else if (m_activeBook)
        m_player.play();
}

void FakeStoreModel::setPreferredPlaybackRate(float rate)
{
    commands << QStringLiteral("rate %1").arg(rate);
    // Infinite and NaN rates are logged but never reach the player. NaN is unequal even to itself,
    // so the player's change check could not filter it out.
    if (std::isfinite(rate))
        m_player.setRate(rate);
}

bool FakeStoreModel::saveLatestPosition()
{
    commands << QStringLiteral("save");
    return savesSucceed;
}

Result<QList<ReaderHighlight>, ReaderHighlightError> FakeStoreModel::loadHighlights(const QUuid& documentID) const
{
    // Tested before the real store, so a test can force an error even when one is attached.
    if (highlightFailure)
        return fail(*highlightFailure);
    if (highlightStore)
        return highlightStore->load(documentID);
    QList<ReaderHighlight> book;
    // The list mixes books, so it is filtered by document; matches keep the order in which they
    // were added.
    for (const ReaderHighlight& highlight : highlights)
        if (highlight.documentID == documentID)
            book << highlight;
    return book;
}

Result<QList<ReaderHighlight>, ReaderHighlightError> FakeStoreModel::addHighlight(const QUuid& documentID,
                                                                                  const SourcePage& page,
                                                                                  const SourceRange& range)
{
    if (highlightFailure)
        return fail(*highlightFailure);
    if (highlightStore)
        return highlightStore->add(documentID, page, range);
    // The range must be non-empty and lie within the page text. On a page of 10 units, location 8
    // with length 2 is accepted, and with length 3 it fails without changing the list.
    if (range.location < 0 || range.length <= 0 || range.location + range.length > page.canonicalText.size())
        return fail(ReaderHighlightError::of(ReaderHighlightError::Kind::invalidSelection));
    // The quoted text is cut from the page here, so the highlight keeps its own copy of the words
    // along with the range.
    ReaderHighlight highlight{QUuid::createUuid(),
                              documentID,
                              page.pageIndex,
                              range,
                              page.canonicalText.mid(range.location, range.length),
                              QDateTime::currentDateTimeUtc()};
    highlights << highlight;
    return loadHighlights(documentID);
}

Result<QList<ReaderHighlight>, ReaderHighlightError> FakeStoreModel::removeHighlights(const QSet<QUuid>& ids,
                                                                                      const QUuid& documentID)
{
    if (highlightFailure)
        return fail(*highlightFailure);
    if (highlightStore)
        return highlightStore->remove(ids, documentID);
    // Matching is by id alone across the whole list; the document id only selects which highlights
    // are returned. Unknown ids are ignored.
    highlights.removeIf([&](const ReaderHighlight& highlight) { return ids.contains(highlight.id); });
    return loadHighlights(documentID);
}

} // namespace lumavoce
