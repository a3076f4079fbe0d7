#pragma once

// The reader's continuous page: the open book as one column of block rows in a scroll area.
// Rows exist only for the visible area and one viewport height above and below it; the heights
// of the other blocks come from a cache of measured heights (per block, width and text size) or,
// until measured, from an estimate by text length and role, replaced as rows are measured while
// the top visible row stays still. The page reports the live rows' frames in viewport
// coordinates, carries out the follow controller's scroll commands (to a block or a spoken line,
// at the top or the centre, eased or at once), paints the spoken-block marker and shows
// "Return to audio". A scroll-intent observer on its window reports every wheel event over the
// page, deliberate wheel gestures and the other presses and keys of the window; the scroll bar
// and the scrolling keys count as deliberate too. GUI thread only.

#include "reader/presentation/reader_presentation.h"
#include "views/reader/desktop_selectable_text.h"
#include "views/reader/follow_controller.h"
#include "views/reader/reader_page_events.h"
#include "views/reader/reader_surface.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QVariantAnimation>

#include <memory>
#include <vector>

class QPushButton;

namespace lumavoce {

class ApplicationActivity;
class DesktopScrollIntentObserver;
class ViewClock;

class DesktopReaderPage final : public QAbstractScrollArea, public ReaderSurface {
    Q_OBJECT

public:
    static constexpr int blockSpacing = 22;
    static constexpr int columnWidth = 690;
    static constexpr int horizontalPadding = 46;
    static constexpr int topPadding = 36;
    static constexpr int bottomPadding = 80;
    static constexpr int followMilliseconds = 220;
    static constexpr int destinationMilliseconds = 350;

    // `clock` times the wheel gestures and must outlive the page.
    explicit DesktopReaderPage(const ViewClock& clock, QWidget* parent = nullptr);
    ~DesktopReaderPage() override;

    // Where the page reports (see ReaderPageEvents); none: rows show their block plainly and
    // nothing is reported. Must outlive the page or be cleared first.
    void setEvents(ReaderPageEvents* events) { m_events = events; }
    // The screen's click gate, handed to every row.
    DesktopReaderClickGate* clickGate = nullptr;
    // Handed to every row for its click-to-listen checks; must outlive the page.
    const ApplicationActivity* activity = nullptr;
    // The wait before a click listens; none: the desktop's double-click interval (tests shorten it).
    std::optional<double> listenDelay;

    void setPresentation(std::shared_ptr<const ReaderPresentation> presentation) override;
    // Base font size (20 × percent / 100); re-measures, keeping the top row still.
    void setFontSize(double fontSize) override;
    void setDark(bool dark);
    // Re-applies the inputs of every live row, or of one.
    void refreshRows() override;
    void refreshRow(const QString& blockID) override;
    bool hasRow(const QString& blockID) const override { return m_rows.contains(blockID); }
    void setSpokenBlockID(const std::optional<QString>& blockID) override;
    // The block the marker is painted beside.
    const std::optional<QString>& spokenBlockID() const { return m_spokenBlockID; }
    void setReturnToAudioVisible(bool visible) override;

    void scroll(const ScrollCommand& command) override;

    const DesktopReaderFrames& blockFrames() const { return m_frames; }
    // 0 before the first show.
    double viewportHeight() const { return m_viewportHeight; }
    int liveRowCount() const { return int(m_rows.size()); }
    DesktopSelectableText* row(const QString& blockID) const;
    QPushButton* returnToAudioButton() const { return m_returnToAudio; }
    DesktopScrollIntentObserver& scrollIntent() const { return *m_scrollIntent; }
    bool isAnimating() const;
    // The content offset at the top of the viewport.
    int scrollOffset() const;
    int contentHeight() const;
    // Column geometry for a viewport width: the text column's x and width.
    static std::pair<int, int> column(int viewportWidth);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row;
    int estimatedHeight(const ReaderBlock& block) const;
    int heightAt(qsizetype index);
    void ensureMeasured(qsizetype first, qsizetype last);
    void rebuildTops();
    qsizetype indexAtOffset(qint64 offset) const;
    void relayout();
    void layoutOnce();
    void setOffset(qint64 offset);
    std::optional<qint64> targetOffset(const ScrollCommand& command);
    void placeExactly(const ScrollCommand& command);
    void updateFrames();
    void updateScrollRange();
    void positionReturnButton();
    void destroyRow(const QString& blockID);
    DesktopTextViewInput inputFor(const ReaderBlock& block) const;
    void invalidateHeights();

    ReaderPageEvents* m_events = nullptr;
    std::shared_ptr<const ReaderPresentation> m_presentation;
    QHash<QString, qsizetype> m_indexOf;
    std::vector<int> m_heights;
    std::vector<char> m_measured;
    std::vector<qint64> m_tops; // content y of each block's top
    qint64 m_contentHeight = 0;
    int m_measuredWidth = -1;
    double m_fontSize = 20;
    bool m_dark = false;
    std::optional<QString> m_spokenBlockID;
    QHash<QString, Row*> m_rows;
    DesktopReaderFrames m_frames;
    double m_viewportHeight = 0;
    bool m_shown = false;
    bool m_inLayout = false;
    bool m_programmaticScroll = false;
    QPushButton* m_returnToAudio;
    QVariantAnimation* m_animation;
    DesktopScrollIntentObserver* m_scrollIntent;
    std::optional<ScrollCommand> m_animatedCommand;
};

} // namespace lumavoce
