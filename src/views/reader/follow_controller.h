#pragma once

// Keeps the spoken line in view, without widgets: it knows the spoken block and character, the
// line the spoken block's view reported, the laid-out rows' frames and the viewport height, and
// answers its inputs with scroll commands that the page carries out. A deliberate scroll
// detaches following and shows "Return to audio"; a selection or an open panel holds the view;
// destinations are centred, then cleared; a text-size change or another book jumps to the
// spoken block.
//
// Handlers run on changes only. The spoken-line task yields one event-loop turn, then checks for
// cancellation; the document task yields and does not check. GUI thread only.

#include "reader/presentation/reader_presentation.h"
#include "reader/text/reader_spoken_line_progress.h"
#include "views/reader/desktop_reader_click_gate.h"
#include "views/reader/desktop_spoken_line.h"
#include "views/toolkit/keyed_task.h"

#include <QHash>
#include <QObject>
#include <QRectF>
#include <QSet>

#include <memory>
#include <optional>

namespace lumavoce {

class PlayerModel;
class DesktopNotifications;

enum class ScrollAnchor { top, centre };
// follow: eased over 0.22 s; destination: the default 0.35 s; jump: at once.
enum class ScrollMotion { jump, follow, destination };

struct ScrollCommand {
    QString blockID;
    // Set for the line anchor: the line's rectangle in its block's view; its top goes to the top.
    std::optional<QRectF> lineRect;
    ScrollAnchor anchor = ScrollAnchor::top;
    ScrollMotion motion = ScrollMotion::jump;
    bool operator==(const ScrollCommand&) const = default;
};

// What carries out the commands: the page, or a recording fake in tests.
class FollowScroller {
public:
    virtual ~FollowScroller() = default;
    virtual void scroll(const ScrollCommand& command) = 0;
};

// The frames of the laid-out rows, by block id, in viewport coordinates.
using DesktopReaderFrames = QHash<QString, QRectF>;

class FollowController final : public QObject {
    Q_OBJECT

public:
    static constexpr double blockFocusHeight = 28;
    static constexpr double bottomAllowance = 80;

    FollowController(PlayerModel& player, DesktopReaderClickGate& gate, DesktopNotifications* notifications,
                     QObject* parent = nullptr);
    ~FollowController() override;

    void setScroller(FollowScroller* scroller) { m_scroller = scroller; }

    // Inputs.
    void setPresentation(std::shared_ptr<const ReaderPresentation> presentation);
    // The player's segment index moved (reads it from the player).
    void segmentIndexChanged();
    void setHighlightsSpokenLine(bool on);
    void textSizeChanged();
    void setSpokenProgress(std::optional<ReaderSpokenLineProgress> progress);
    void reportLine(const QString& rowBlockID, TextRange range, const QRectF& rect);
    void setBlockFrames(const DesktopReaderFrames& frames);
    void setViewportHeight(double height);
    void setSelecting(const QString& blockID, bool selecting);
    void rowDisappeared(const QString& blockID);
    void setPanelsOpen(bool contents, bool search);
    void setFollowsPlayback(bool follows);
    void setDestination(const std::optional<QString>& blockID);
    // Drops the spoken line (the screen does when the spoken block moved on).
    void clearSpokenLine();
    // Forgets the selections (another book).
    void clearSelections();

    // Scroll intent of the page.
    void intentionalScroll() { setFollowsPlayback(false); }
    void wheelScrolled();
    void otherInput();
    void returnToAudio();

    // Readings.
    const ReaderBlock* spokenBlock() const;
    std::optional<qint64> spokenCharacterOffset() const;
    bool followsPlayback() const { return m_followsPlayback; }
    bool highlightsSpokenLine() const { return m_highlightsSpokenLine; }
    bool showsReturnToAudio() const { return !m_followsPlayback && spokenBlock(); }
    const std::optional<DesktopSpokenLine>& spokenLine() const { return m_spokenLine; }
    const std::optional<ReaderSpokenLineProgress>& spokenProgress() const { return m_spokenProgress; }
    const DesktopReaderFrames& blockFrames() const { return m_frames; }
    double viewportHeight() const { return m_viewportHeight; }
    const QSet<QString>& selectingBlocks() const { return m_selecting; }
    const std::optional<QString>& destination() const { return m_destination; }
    const std::shared_ptr<const ReaderPresentation>& presentation() const { return m_presentation; }
    quint64 spokenLineTaskRuns() const { return m_lineTask.runs(); }

    // The follow check: scrolls when the rule says so.
    void followSpokenLine();

Q_SIGNALS:
    void followsPlaybackChanged();
    void spokenBlockChanged();
    void spokenLineChanged();
    void selectingChanged();

private:
    void scroll(const ScrollCommand& command);
    void reattachJump();
    void spokenBlockIDChanged();
    std::optional<QString> spokenBlockID() const;

    PlayerModel& m_player;
    DesktopReaderClickGate& m_gate;
    DesktopNotifications* m_notifications;
    FollowScroller* m_scroller = nullptr;

    std::shared_ptr<const ReaderPresentation> m_presentation;
    bool m_followsPlayback = true;
    bool m_highlightsSpokenLine = true;
    bool m_contentsOpen = false;
    bool m_searchOpen = false;
    std::optional<ReaderSpokenLineProgress> m_spokenProgress;
    std::optional<DesktopSpokenLine> m_spokenLine;
    DesktopReaderFrames m_frames;
    double m_viewportHeight = 0;
    QSet<QString> m_selecting;
    std::optional<QString> m_destination;
    std::optional<QString> m_lastSpokenBlockID;

    struct Unit {
        bool operator==(const Unit&) const = default;
    };
    KeyedTask<std::optional<DesktopSpokenLine>, Unit, CancellationError> m_lineTask;
    KeyedTask<QUuid, Unit, CancellationError> m_documentTask;
};

} // namespace lumavoce
