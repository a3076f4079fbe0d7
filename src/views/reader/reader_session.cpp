#include "views/reader/reader_session.h"

#include "reader/text/reader_text_source_map.h"
#include "services/notifications/desktop_notifications.h"
#include "views/toolkit/store_model.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace lumavoce {

namespace {

// Whether a range starts and ends between whole characters of the text.
bool onCharacterBoundaries(const QString& text, qint64 location, qint64 length)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(int(location));
    if (!finder.isAtBoundary())
        return false;
    finder.setPosition(int(location + length));
    return finder.isAtBoundary();
}

// The saved highlights that still match the page they were made on.
bool highlightFits(const ReaderHighlight& highlight, const SourcePage& page)
{
    const SourceRange& range = highlight.sourceRange;
    return highlight.documentID == page.documentID && highlight.pageIndex == page.pageIndex && range.length > 0
        && range.location >= 0 && range.location + range.length <= page.canonicalText.size()
        && highlight.sourceText == page.canonicalText.mid(range.location, range.length)
        && onCharacterBoundaries(page.canonicalText, range.location, range.length);
}

bool overlaps(const SourceRange& a, const SourceRange& b)
{
    return std::min(a.end(), b.end()) - std::max(a.location, b.location) > 0;
}

} // namespace

// A selection of a block's text as the store keeps highlights: the book, the page and the range
// of the page's text.
struct ReaderSession::HighlightTarget {
    QUuid bookID;
    SourcePage page;
    SourceRange range;
};

ReaderSession::ReaderSession(StoreModel& store, DesktopNotifications& notifications, const ViewClock& clock,
                             QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_notifications(notifications)
    , m_gate(clock)
    , m_follow(store.player(), m_gate, &notifications)
{
    PlayerModel& player = m_store.player();
    connect(&m_store, &StoreModel::readerPresentationChanged, this, &ReaderSession::presentationChanged);
    connect(&m_store, &StoreModel::readerFontPercentChanged, this, [this] {
        if (m_surface)
            m_surface->setFontSize(fontSize());
        m_follow.textSizeChanged();
    });
    connect(&m_store, &StoreModel::readerFollowsSpokenLineChanged, this, [this] {
        m_follow.setHighlightsSpokenLine(m_store.readerFollowsSpokenLine());
        if (m_spokenBlockID)
            refreshRow(*m_spokenBlockID);
    });
    connect(&m_store, &StoreModel::showsReaderChanged, this, &ReaderSession::refreshRows);
    connect(&player, &PlayerModel::segmentIndexChanged, this, &ReaderSession::updateSpokenBlock);
    connect(&player, &PlayerModel::planChanged, this, [this] {
        updateSpokenBlock();
        refreshRows();
    });
    connect(&player, &PlayerModel::segmentOffsetChanged, this, &ReaderSession::updateSpokenOffset);
    connect(&m_follow, &FollowController::followsPlaybackChanged, this, [this] {
        if (m_surface)
            m_surface->setReturnToAudioVisible(m_follow.showsReturnToAudio());
    });

    m_follow.setHighlightsSpokenLine(m_store.readerFollowsSpokenLine());
    presentationChanged();
}

ReaderSession::~ReaderSession() = default;

void ReaderSession::setSurface(ReaderSurface* surface)
{
    m_surface = surface;
    m_follow.setScroller(surface);
    if (!m_surface)
        return;
    m_surface->setFontSize(fontSize());
    m_surface->setPresentation(m_presentation);
    m_surface->setSpokenBlockID(m_spokenBlockID);
    m_surface->setReturnToAudioVisible(m_follow.showsReturnToAudio());
}

double ReaderSession::fontSize() const
{
    return 20.0 * std::clamp(m_store.readerFontPercent(), smallestPercent, largestPercent) / 100.0;
}

void ReaderSession::presentationChanged()
{
    // The index first: the page asks for its rows' inputs as soon as it has the presentation.
    m_presentation = m_store.readerPresentation();
    m_blockIndex.clear();
    if (m_presentation)
        for (qsizetype index = 0; index < m_presentation->blocks.size(); ++index)
            m_blockIndex.insert(m_presentation->blocks.at(index).id, index);
    if (m_surface)
        m_surface->setPresentation(m_presentation);
    m_follow.setPresentation(m_presentation);
    updateSpokenBlock();
}

const ReaderBlock* ReaderSession::block(const QString& blockID) const
{
    const auto found = m_blockIndex.constFind(blockID);
    return found == m_blockIndex.cend() ? nullptr : &m_presentation->blocks.at(*found);
}

void ReaderSession::refreshRows()
{
    if (m_surface)
        m_surface->refreshRows();
}

void ReaderSession::refreshRow(const QString& blockID)
{
    if (m_surface)
        m_surface->refreshRow(blockID);
}

void ReaderSession::panelsChanged()
{
    m_follow.setPanelsOpen(m_state.showContents, m_state.showSearch);
    refreshRows();
}

void ReaderSession::setFoundMatch(std::optional<DesktopReaderView::FoundMatch> found)
{
    if (m_state.found == found)
        return;
    const std::optional<DesktopReaderView::FoundMatch> previous = std::exchange(m_state.found, std::move(found));
    if (previous)
        refreshRow(previous->blockID);
    if (m_state.found)
        refreshRow(m_state.found->blockID);
}

void ReaderSession::startDocument()
{
    m_gate.recordScroll();
    loadHighlights();
    m_follow.setFollowsPlayback(true);
}

void ReaderSession::loadHighlights()
{
    const auto book = m_store.activeBook();
    if (!book) {
        m_state.highlights.clear();
        return;
    }
    auto loaded = m_store.loadHighlights(book->id);
    if (loaded) {
        m_state.highlights = *loaded;
    } else {
        m_state.highlights.clear();
        m_store.setMessage(loaded.error().message());
    }
}

std::optional<SourcePage> ReaderSession::sourcePageForBlock(const ReaderBlock& block) const
{
    const auto& plan = m_store.player().plan();
    if (!plan)
        return std::nullopt;
    for (const SourcePage& page : plan->sourcePages)
        if (page.pageIndex == block.pageIndex)
            return page;
    return std::nullopt;
}

QList<TextRange> ReaderSession::blockHighlights(const ReaderBlock& block) const
{
    QList<TextRange> ranges;
    if (m_state.highlights.isEmpty())
        return ranges;
    const auto page = sourcePageForBlock(block);
    if (!page)
        return ranges;
    const auto map = ReaderTextSourceMap::make(block, *page);
    if (!map)
        return ranges;
    for (const ReaderHighlight& highlight : m_state.highlights) {
        if (!highlightFits(highlight, *page))
            continue;
        std::optional<TextRange> shown;
        for (const ReaderTextSourceMap::Unit& unit : map->units()) {
            if (!overlaps(unit.source, highlight.sourceRange))
                continue;
            if (!shown)
                shown = TextRange{unit.display.location, 0};
            shown->length = unit.display.end() - shown->location;
        }
        if (shown)
            ranges << *shown;
    }
    return ranges;
}

std::optional<ReaderSession::HighlightTarget> ReaderSession::highlightTarget(const ReaderBlock& block,
                                                                             TextRange selection) const
{
    const auto book = m_store.activeBook();
    auto page = sourcePageForBlock(block);
    if (!book || !page)
        return std::nullopt;
    const auto map = ReaderTextSourceMap::make(block, *page);
    const auto range = map ? map->sourceRange(selection.location, selection.length) : std::nullopt;
    if (!range)
        return std::nullopt;
    return HighlightTarget{book->id, std::move(*page), *range};
}

void ReaderSession::addHighlight(const ReaderBlock& block, TextRange selection)
{
    const auto target = highlightTarget(block, selection);
    if (!target)
        return;
    auto added = m_store.addHighlight(target->bookID, target->page, target->range);
    if (!added) {
        m_store.setMessage(added.error().message());
        return;
    }
    m_state.highlights = *added;
    refreshRows();
}

void ReaderSession::removeHighlight(const ReaderBlock& block, TextRange selection)
{
    const auto target = highlightTarget(block, selection);
    if (!target)
        return;
    QSet<QUuid> ids;
    for (const ReaderHighlight& highlight : m_state.highlights)
        if (highlightFits(highlight, target->page) && overlaps(highlight.sourceRange, target->range))
            ids.insert(highlight.id);
    auto left = m_store.removeHighlights(ids, target->bookID);
    if (!left) {
        m_store.setMessage(left.error().message());
        return;
    }
    m_state.highlights = *left;
    refreshRows();
}

void ReaderSession::listenFromBlock(const ReaderBlock& block)
{
    if (block.isSilent() || !m_store.showsReader() || m_state.showContents || m_state.showSearch)
        return;
    m_notifications.postReaderInteraction();
    PlayerModel& player = m_store.player();
    player.jumpToSegment(block.startSegmentIndex);
    if (!player.isActive())
        player.play();
    m_follow.setFollowsPlayback(true);
    m_store.saveLatestPosition();
}

void ReaderSession::refreshSpokenLine()
{
    updateSpokenProgress();
    updateSpokenBlock();
}

// Where the playing segment lies in its block; rebuilt when the current segment changes.
void ReaderSession::updateSpokenProgress()
{
    const ReaderBlock* block = m_follow.spokenBlock();
    const auto& line = m_follow.spokenLine();
    if (line && (!block || line->blockID != block->id))
        m_follow.clearSpokenLine();
    const auto segment = m_store.player().currentSegment();
    m_progressSegmentID = segment ? std::optional<QString>(segment->id) : std::nullopt;
    if (!block || !segment) {
        m_follow.setSpokenProgress(std::nullopt);
        return;
    }
    const auto page = sourcePageForBlock(*block);
    if (!page) {
        m_follow.setSpokenProgress(std::nullopt);
        return;
    }
    m_follow.setSpokenProgress(ReaderSpokenLineProgress::make(*segment, *block, *page));
}

void ReaderSession::updateSpokenBlock()
{
    const auto segment = m_store.player().currentSegment();
    const std::optional<QString> segmentID = segment ? std::optional<QString>(segment->id) : std::nullopt;
    if (segmentID != m_progressSegmentID || !segmentID)
        updateSpokenProgress();
    m_follow.segmentIndexChanged();
    const ReaderBlock* block = m_follow.spokenBlock();
    const std::optional<QString> id = block ? std::optional<QString>(block->id) : std::nullopt;
    if (id != m_spokenBlockID) {
        const auto previous = std::exchange(m_spokenBlockID, id);
        m_spokenOffset.reset();
        if (m_surface)
            m_surface->setSpokenBlockID(id);
        if (previous)
            refreshRow(*previous);
    }
    if (m_surface)
        m_surface->setReturnToAudioVisible(m_follow.showsReturnToAudio());
    updateSpokenOffset();
}

void ReaderSession::updateSpokenOffset()
{
    if (!m_spokenBlockID)
        return;
    const auto offset = m_store.readerFollowsSpokenLine() ? m_follow.spokenCharacterOffset() : std::nullopt;
    if (offset == m_spokenOffset && m_surface && m_surface->hasRow(*m_spokenBlockID))
        return;
    m_spokenOffset = offset;
    refreshRow(*m_spokenBlockID);
}

DesktopTextViewInput ReaderSession::rowInput(const ReaderBlock& block) const
{
    DesktopTextViewInput input;
    input.block = block;
    input.fontSize = fontSize();
    if (m_store.readerFollowsSpokenLine() && m_spokenBlockID == block.id)
        input.spokenOffset = m_follow.spokenCharacterOffset();
    input.highlights = blockHighlights(block);
    if (m_state.found && m_state.found->blockID == block.id)
        input.found = m_state.found->range;
    input.allowsListening = !block.isSilent() && m_store.showsReader() && !m_state.showContents && !m_state.showSearch;
    input.dark = m_dark;
    return input;
}

void ReaderSession::rowCreated(const QString&)
{
}

void ReaderSession::rowDisappeared(const QString& blockID)
{
    m_follow.rowDisappeared(blockID);
}

void ReaderSession::framesChanged(const DesktopReaderFrames& frames)
{
    m_follow.setBlockFrames(frames);
}

void ReaderSession::viewportHeightChanged(double height)
{
    m_follow.setViewportHeight(height);
}

void ReaderSession::lineLaidOut(const QString& blockID, TextRange range, QRectF rect)
{
    m_follow.reportLine(blockID, range, rect);
}

void ReaderSession::selectionChanged(const QString& blockID, bool selecting)
{
    m_follow.setSelecting(blockID, selecting);
}

void ReaderSession::wheelScrolled()
{
    m_follow.wheelScrolled();
}

void ReaderSession::intentionalScroll()
{
    m_follow.intentionalScroll();
}

void ReaderSession::otherInput()
{
    m_follow.otherInput();
}

void ReaderSession::returnToAudio()
{
    m_follow.returnToAudio();
}

void ReaderSession::highlightRequested(const QString& blockID, TextRange selection)
{
    if (const ReaderBlock* found = block(blockID))
        addHighlight(*found, selection);
}

void ReaderSession::removeHighlightRequested(const QString& blockID, TextRange selection)
{
    if (const ReaderBlock* found = block(blockID))
        removeHighlight(*found, selection);
}

void ReaderSession::listenRequested(const QString& blockID)
{
    if (const ReaderBlock* found = block(blockID))
        listenFromBlock(*found);
}

} // namespace lumavoce
