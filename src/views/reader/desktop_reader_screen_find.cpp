// The reader screen's find panel and contents popup: how they are built and what choosing a
// result or a chapter does to the page, following and the player.

#include "views/reader/desktop_contents_panel.h"
#include "views/reader/desktop_find_panel.h"
#include "views/reader/desktop_find_request.h"
#include "views/reader/desktop_reader_screen.h"
#include "views/toolkit/store_model.h"

#include <QLayout>
#include <QLineEdit>
#include <QToolButton>

#include <utility>

namespace lumavoce {

void DesktopReaderScreen::buildFindAndContents(QLayout& layout)
{
    m_findPanel = new DesktopFindPanel(m_session->state(), m_store, this);
    m_findField = m_findPanel->field();
    m_findPanel->onTextChanged = [this](const QString& text) { setSearch(text); };
    m_findPanel->onClose = [this] { closeFind(); };
    m_findPanel->onOpenResult = [this](const ReaderBookSearchMatch& match) { openSearchResult(match); };
    m_findPanel->hide();
    layout.addWidget(m_findPanel);

    m_contentsPanel = new DesktopContentsPanel(this);
    m_contentsPanel->onChooseChapter = [this](const ReaderChapter& chapter) { openChapter(chapter); };
    // A click elsewhere or Escape closed it.
    m_contentsPanel->onClosed = [this] { setShowContents(false); };
    connect(&m_store, &StoreModel::readerPresentationChanged, this, &DesktopReaderScreen::updateContentsPanel);
    connect(&m_store.player(), &PlayerModel::segmentIndexChanged, this, &DesktopReaderScreen::updateContentsPanel);
}

void DesktopReaderScreen::updateContentsPanel()
{
    m_contentsPanel->setPresentation(m_store.readerPresentation());
    m_contentsPanel->setSegmentIndex(m_store.player().segmentIndex());
    if (state().showContents && !m_contentsPanel->isVisible() && isVisible()) {
        // Centred under the button, kept inside the reader's window.
        const int width = DesktopContentsPanel::panelSize.width();
        QPoint position = m_contents->mapToGlobal(QPoint((m_contents->width() - width) / 2, m_contents->height() + 4));
        const QRect frame(mapToGlobal(QPoint(0, 0)), size());
        position.setX(std::max(frame.left() + 8, std::min(position.x(), frame.right() - width - 8)));
        m_contentsPanel->popUp(position);
    } else if (!state().showContents && m_contentsPanel->isVisible())
        m_contentsPanel->hide();
}

void DesktopReaderScreen::closeFind()
{
    setShowSearch(false);
    setSearch(QString());
}

void DesktopReaderScreen::openSearchResult(const ReaderBookSearchMatch& match)
{
    const auto book = m_store.activeBook();
    if (!book || book->id != match.documentID)
        return;
    // A stale result (the presentation was rebuilt) names a block that may be gone.
    const auto presentation = m_store.readerPresentation();
    if (!presentation || presentation->documentID != match.documentID || !m_session->block(match.blockID))
        return;
    m_session->follow().setFollowsPlayback(false);
    // The panel stays, for the next result; the chosen match is marked where the page goes.
    if (const auto range = findMatchRangeInBlock(*presentation, match))
        m_session->setFoundMatch(DesktopReaderView::FoundMatch{match.blockID, *range});
    else
        m_session->setFoundMatch(std::nullopt);
    m_session->follow().setDestination(match.blockID);
}

void DesktopReaderScreen::openChapter(const ReaderChapter& chapter)
{
    m_store.player().jumpToSegment(chapter.startSegmentIndex);
    m_session->follow().setFollowsPlayback(true);
    const auto presentation = m_store.readerPresentation();
    if (presentation)
        if (const auto destination = chapterDestination(*presentation, chapter))
            m_session->follow().setDestination(*destination);
    setShowContents(false);
}

} // namespace lumavoce
