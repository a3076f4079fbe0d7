#include "views/reader/follow_controller.h"

#include "reader/text/reader_follow_policy.h"
#include "views/toolkit/player_model.h"
#include "services/notifications/desktop_notifications.h"

namespace lumavoce {

FollowController::FollowController(PlayerModel& player, DesktopReaderClickGate& gate,
                                   DesktopNotifications* notifications, QObject* parent)
    : QObject(parent)
    , m_player(player)
    , m_gate(gate)
    , m_notifications(notifications)
    , m_lineTask(
          [](const std::optional<DesktopSpokenLine>&,
             CancellationToken token) -> QCoro::Task<Result<Unit, CancellationError>> {
              co_await yieldOnce();
              if (token.isCancelled())
                  co_return fail(CancellationError{});
              co_return Unit{};
          },
          [this](const Result<Unit, CancellationError>&) { followSpokenLine(); })
    , m_documentTask(
          [](const QUuid&, CancellationToken) -> QCoro::Task<Result<Unit, CancellationError>> {
              co_await yieldOnce();
              co_return Unit{};
          },
          [this](const Result<Unit, CancellationError>&) {
              if (const ReaderBlock* block = spokenBlock())
                  scroll({block->id, std::nullopt, ScrollAnchor::top, ScrollMotion::jump});
          })
{
    m_lineTask.setKey(m_spokenLine);
}

FollowController::~FollowController() = default;

// The first block whose span ends at or after the segment index, when the index lies inside its
// span; blocks lie in reading order, so a binary search finds it.
const ReaderBlock* FollowController::spokenBlock() const
{
    if (!m_presentation)
        return nullptr;
    const QList<ReaderBlock>& blocks = m_presentation->blocks;
    const qint64 index = m_player.segmentIndex();
    qsizetype low = 0;
    qsizetype high = blocks.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (blocks.at(mid).endSegmentIndex < index)
            low = mid + 1;
        else
            high = mid;
    }
    if (low >= blocks.size())
        return nullptr;
    const ReaderBlock& block = blocks.at(low);
    if (block.endSegmentIndex < block.startSegmentIndex || index < block.startSegmentIndex)
        return nullptr;
    return &block;
}

std::optional<QString> FollowController::spokenBlockID() const
{
    const ReaderBlock* block = spokenBlock();
    return block ? std::optional<QString>(block->id) : std::nullopt;
}

std::optional<qint64> FollowController::spokenCharacterOffset() const
{
    if (!m_spokenProgress)
        return std::nullopt;
    const std::optional<ReadingSegment> segment = m_player.currentSegment();
    if (!segment || segment->id != m_spokenProgress->segmentID())
        return std::nullopt;
    const ReaderBlock* block = spokenBlock();
    if (!block || block->id != m_spokenProgress->blockID())
        return std::nullopt;
    return m_spokenProgress->offset(m_player.segmentOffset(), m_player.currentSegmentDuration(), segment->pause.before,
                                    segment->pause.after);
}

void FollowController::setPresentation(std::shared_ptr<const ReaderPresentation> presentation)
{
    if (m_presentation == presentation)
        return;
    m_presentation = std::move(presentation);
    m_documentTask.setKey(m_presentation ? m_presentation->documentID : QUuid());
    spokenBlockIDChanged();
}

void FollowController::segmentIndexChanged()
{
    spokenBlockIDChanged();
}

void FollowController::spokenBlockIDChanged()
{
    const std::optional<QString> id = spokenBlockID();
    if (id == m_lastSpokenBlockID)
        return;
    m_lastSpokenBlockID = id;
    Q_EMIT spokenBlockChanged();
    if (!m_followsPlayback || !m_selecting.isEmpty() || !id)
        return;
    if (m_frames.contains(*id))
        followSpokenLine();
    else
        scroll({*id, std::nullopt, ScrollAnchor::top, ScrollMotion::jump});
}

void FollowController::setHighlightsSpokenLine(bool on)
{
    if (m_highlightsSpokenLine == on)
        return;
    m_highlightsSpokenLine = on;
    if (m_followsPlayback)
        followSpokenLine();
}

void FollowController::textSizeChanged()
{
    if (m_notifications)
        m_notifications->postReaderInteraction();
    if (!m_followsPlayback)
        return;
    if (const ReaderBlock* block = spokenBlock())
        scroll({block->id, std::nullopt, ScrollAnchor::top, ScrollMotion::jump});
}

void FollowController::setSpokenProgress(std::optional<ReaderSpokenLineProgress> progress)
{
    m_spokenProgress = std::move(progress);
}

void FollowController::reportLine(const QString& rowBlockID, TextRange range, const QRectF& rect)
{
    const ReaderBlock* block = spokenBlock();
    if (!block || block->id != rowBlockID)
        return;
    DesktopSpokenLine line{rowBlockID, range, rect};
    if (m_spokenLine == line)
        return;
    m_spokenLine = std::move(line);
    Q_EMIT spokenLineChanged();
    m_lineTask.setKey(m_spokenLine);
}

void FollowController::clearSpokenLine()
{
    if (!m_spokenLine)
        return;
    m_spokenLine.reset();
    Q_EMIT spokenLineChanged();
    m_lineTask.setKey(m_spokenLine);
}

void FollowController::setBlockFrames(const DesktopReaderFrames& frames)
{
    if (m_frames != frames)
        m_frames = frames;
}

void FollowController::setViewportHeight(double height)
{
    m_viewportHeight = height;
}

void FollowController::setSelecting(const QString& blockID, bool selecting)
{
    const bool changed = selecting ? !m_selecting.contains(blockID) : m_selecting.contains(blockID);
    if (selecting)
        m_selecting.insert(blockID);
    else
        m_selecting.remove(blockID);
    if (changed)
        Q_EMIT selectingChanged();
    if (m_notifications)
        m_notifications->postReaderInteraction(!m_selecting.isEmpty());
}

void FollowController::rowDisappeared(const QString& blockID)
{
    if (m_selecting.contains(blockID))
        setSelecting(blockID, false);
}

void FollowController::clearSelections()
{
    if (m_selecting.isEmpty())
        return;
    m_selecting.clear();
    Q_EMIT selectingChanged();
}

void FollowController::setPanelsOpen(bool contents, bool search)
{
    m_contentsOpen = contents;
    m_searchOpen = search;
}

void FollowController::setFollowsPlayback(bool follows)
{
    if (m_followsPlayback == follows)
        return;
    m_followsPlayback = follows;
    Q_EMIT followsPlaybackChanged();
    if (follows)
        reattachJump();
}

void FollowController::setDestination(const std::optional<QString>& blockID)
{
    if (m_destination == blockID)
        return;
    m_destination = blockID;
    if (!blockID)
        return;
    scroll({*blockID, std::nullopt, ScrollAnchor::centre, ScrollMotion::destination});
    setDestination(std::nullopt);
}

void FollowController::wheelScrolled()
{
    m_gate.recordScroll();
    if (m_notifications)
        m_notifications->postReaderInteraction();
}

void FollowController::otherInput()
{
    m_gate.invalidate();
}

void FollowController::returnToAudio()
{
    if (m_notifications)
        m_notifications->postReaderInteraction();
    setFollowsPlayback(true);
}

void FollowController::followSpokenLine()
{
    if (!m_followsPlayback || !m_selecting.isEmpty() || m_contentsOpen || m_searchOpen)
        return;
    const ReaderBlock* block = spokenBlock();
    if (!block)
        return;
    const auto frame = m_frames.constFind(block->id);
    if (frame == m_frames.constEnd())
        return;
    QRectF focus;
    ScrollCommand command{block->id, std::nullopt, ScrollAnchor::top, ScrollMotion::follow};
    if (m_highlightsSpokenLine && m_spokenLine && m_spokenLine->blockID == block->id) {
        focus = m_spokenLine->rect.translated(frame->topLeft());
        command.lineRect = m_spokenLine->rect;
    } else {
        focus = QRectF(frame->left(), frame->top(), frame->width(), std::min(frame->height(), blockFocusHeight));
    }
    std::optional<double> contentBottom;
    if (m_presentation && !m_presentation->blocks.isEmpty()) {
        const auto last = m_frames.constFind(m_presentation->blocks.constLast().id);
        if (last != m_frames.constEnd())
            contentBottom = last->bottom() + bottomAllowance;
    }
    if (readerLineNeedsScroll(focus, m_viewportHeight, contentBottom))
        scroll(command);
}

void FollowController::reattachJump()
{
    const ReaderBlock* block = spokenBlock();
    if (!block)
        return;
    ScrollCommand command{block->id, std::nullopt, ScrollAnchor::top, ScrollMotion::jump};
    if (m_highlightsSpokenLine && m_frames.contains(block->id) && m_spokenLine && m_spokenLine->blockID == block->id)
        command.lineRect = m_spokenLine->rect;
    scroll(command);
}

void FollowController::scroll(const ScrollCommand& command)
{
    if (m_scroller)
        m_scroller->scroll(command);
}

} // namespace lumavoce
