#include "views/toolkit/app_store_model.h"

#include "library/store/app_store.h"
#include "playback/continuous_player.h"
#include "playback/playback_rate.h"

#include <QUrl>

#include <cmath>

namespace lumavoce {

namespace {

std::optional<ActiveBook> bookOf(const DocumentRecord* record)
{
    if (!record)
        return std::nullopt;
    return ActiveBook{record->id(), record->displayName(), record->author()};
}

// The store grows these operations as its own layers land; until one exists, the model does the
// part a view can see with the player alone. Each `requires` picks the store's own operation as
// soon as it is declared.
template<class Store>
void toggle(Store& store)
{
    if constexpr (requires { store.togglePlayback(); }) {
        store.togglePlayback();
    } else {
        ContinuousPlayer& player = store.player();
        if (player.isActive())
            player.pause();
        else if (store.activeDocument())
            player.play();
    }
}

template<class Store>
bool save(Store& store)
{
    if constexpr (requires { store.saveLatestPosition(); }) {
        return store.saveLatestPosition();
    } else {
        store.player().notifyPosition();
        return true;
    }
}

template<class Store>
bool neural(const Store& store)
{
    if constexpr (requires { store.activePlanHasNeuralEngine(); })
        return store.activePlanHasNeuralEngine();
    else
        return false;
}

template<class Store>
void retry(Store& store)
{
    if constexpr (requires { store.retryNeuralSpeech(); })
        store.retryNeuralSpeech();
}

template<class Store>
void preferRate(Store& store, float rate)
{
    if constexpr (requires { store.setPreferredPlaybackRateAndApply(rate); }) {
        store.setPreferredPlaybackRateAndApply(rate);
    } else {
        if (!std::isfinite(rate))
            return;
        const float snapped = snappedPlaybackRate(rate);
        store.setPreferredPlaybackRate(snapped);
        if (store.player().rate() != snapped)
            store.player().setRate(snapped);
    }
}

} // namespace

AppStoreModel::AppStoreModel(AppStore& store, QObject* parent)
    : StoreModel(parent)
    , m_store(&store)
    , m_player(store.player())
    , m_highlights(QUrl::fromLocalFile(store.root() + u'/' + AppStore::highlightsFolderName))
{
    connect(&store, &AppStore::activeDocumentChanged, this, &AppStoreModel::watchActiveDocument);
    connect(&store, &AppStore::showsReaderChanged, this, &StoreModel::showsReaderChanged);
    connect(&store, &AppStore::showsLibrarySettingsChanged, this, &StoreModel::showsLibrarySettingsChanged);
    connect(&store, &AppStore::showsLibraryImporterChanged, this, &StoreModel::showsLibraryImporterChanged);
    connect(&store, &AppStore::isImportingChanged, this, &StoreModel::isImportingChanged);
    connect(&store, &AppStore::messageChanged, this, &StoreModel::messageChanged);
    connect(&store, &AppStore::readerPresentationChanged, this, &StoreModel::readerPresentationChanged);
    connect(&store, &AppStore::readerFontPercentChanged, this, &StoreModel::readerFontPercentChanged);
    connect(&store, &AppStore::readerFollowsSpokenLineChanged, this, &StoreModel::readerFollowsSpokenLineChanged);
    connect(&store, &AppStore::appearanceChanged, this, &StoreModel::appearanceChanged);
    m_activeBook = bookOf(store.activeDocument());
    watchActiveDocument();
}

// The active book changes when another record opens or the open record's name or author is
// edited; either way the model notifies once per real change.
void AppStoreModel::watchActiveDocument()
{
    disconnect(m_recordConnection);
    if (DocumentRecord* record = m_store->activeDocument()) {
        m_recordConnection = connect(record, &DocumentRecord::attributeChanged, this, [this] {
            auto book = bookOf(m_store->activeDocument());
            if (book != m_activeBook) {
                m_activeBook = std::move(book);
                Q_EMIT activeBookChanged();
            }
        });
    }
    auto book = bookOf(m_store->activeDocument());
    if (book != m_activeBook) {
        m_activeBook = std::move(book);
        Q_EMIT activeBookChanged();
    }
}

std::optional<ActiveBook> AppStoreModel::activeBook() const
{
    return m_activeBook;
}
bool AppStoreModel::showsReader() const
{
    return m_store->showsReader();
}
bool AppStoreModel::showsLibrarySettings() const
{
    return m_store->showsLibrarySettings();
}
bool AppStoreModel::showsLibraryImporter() const
{
    return m_store->showsLibraryImporter();
}
bool AppStoreModel::isImporting() const
{
    return m_store->isImporting();
}
std::optional<QString> AppStoreModel::message() const
{
    return m_store->message();
}
std::shared_ptr<const ReaderPresentation> AppStoreModel::readerPresentation() const
{
    return m_store->readerPresentation();
}
int AppStoreModel::readerFontPercent() const
{
    return m_store->readerFontPercent();
}
bool AppStoreModel::readerFollowsSpokenLine() const
{
    return m_store->readerFollowsSpokenLine();
}
AppAppearance AppStoreModel::appearance() const
{
    return m_store->appearance();
}

void AppStoreModel::setMessage(const std::optional<QString>& value)
{
    m_store->setMessage(value);
}
void AppStoreModel::setShowsReader(bool value)
{
    m_store->setShowsReader(value);
}
void AppStoreModel::setReaderFontPercent(int value)
{
    m_store->setReaderFontPercent(value);
}
void AppStoreModel::setReaderFollowsSpokenLine(bool value)
{
    m_store->setReaderFollowsSpokenLine(value);
}
void AppStoreModel::setAppearance(AppAppearance value)
{
    m_store->setAppearance(value);
}
void AppStoreModel::setVisibleReaderIsDark(bool value)
{
    m_store->setVisibleReaderIsDark(value);
}

bool AppStoreModel::activePlanHasNeuralEngine() const
{
    return neural(*m_store);
}
void AppStoreModel::retryNeuralSpeech()
{
    retry(*m_store);
}
void AppStoreModel::togglePlayback()
{
    toggle(*m_store);
}
void AppStoreModel::setPreferredPlaybackRate(float rate)
{
    preferRate(*m_store, rate);
}
bool AppStoreModel::saveLatestPosition()
{
    return save(*m_store);
}

Result<QList<ReaderHighlight>, ReaderHighlightError> AppStoreModel::loadHighlights(const QUuid& documentID) const
{
    return m_highlights.load(documentID);
}

Result<QList<ReaderHighlight>, ReaderHighlightError> AppStoreModel::addHighlight(const QUuid& documentID,
                                                                                 const SourcePage& page,
                                                                                 const SourceRange& range)
{
    return m_highlights.add(documentID, page, range);
}

Result<QList<ReaderHighlight>, ReaderHighlightError> AppStoreModel::removeHighlights(const QSet<QUuid>& ids,
                                                                                     const QUuid& documentID)
{
    return m_highlights.remove(ids, documentID);
}

} // namespace lumavoce
