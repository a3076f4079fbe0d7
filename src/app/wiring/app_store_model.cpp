#include "app/wiring/app_store_model.h"

#include "library/store/app_store.h"
#include "playback/continuous_player.h"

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

} // namespace

AppStoreModel::AppStoreModel(AppStore& store, QObject* parent)
    : StoreModel(parent)
    , m_store(&store)
    , m_player(store.player())
    , m_highlights(QUrl::fromLocalFile(store.root() + u'/' + highlightsFolderName))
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
    m_store->reading().setVisibleReaderIsDark(value);
}

bool AppStoreModel::activePlanHasNeuralEngine() const
{
    return m_store->reading().activePlanHasNeuralEngine();
}
void AppStoreModel::deliverIncludedBooks()
{
    m_store->imports().deliverIncludedBooks(false);
}

void AppStoreModel::retryNeuralSpeech()
{
    m_store->reading().retryNeuralSpeech();
}
void AppStoreModel::togglePlayback()
{
    m_store->reading().togglePlayback();
}
void AppStoreModel::setPreferredPlaybackRate(float rate)
{
    m_store->reading().setPreferredPlaybackRate(rate);
}
bool AppStoreModel::saveLatestPosition()
{
    return m_store->reading().saveLatestPosition();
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
