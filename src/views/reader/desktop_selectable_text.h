#pragma once

// One block of the reader: the block's display text, read-only but selectable, in the reader's
// serif face sized by the block's role, with its colour runs, the book's highlights in it and a
// band behind the line being spoken. It reports where that line lies and whether text is
// selected, offers "Listen from This Passage", "Highlight" and "Remove Highlight", and answers
// its height for a width (also for blocks that have no view yet).
//
// Book text enters the document only as plain text with character formats (never HTML or
// Markdown), and only when text or formats changed. The band is an extra selection, so the
// document and its undo stack stay untouched when the spoken line moves. Line and selection
// reports are queued to the event loop and re-checked before they call out.
//
// A single plain left click on the text starts listening from the block, one double-click
// interval after its release, unless something intervenes first (see DesktopParagraphClickIntent
// for what qualifies; a new press anywhere, a key, a scroll, a selection, a menu, another block,
// hiding, the application or window losing the keyboard all drop it). Press times come from the
// gate's clock when the events arrive. GUI thread only.

#include "platform/text/text_range.h"
#include "reader/presentation/reader_presentation.h"
#include "views/reader/desktop_paragraph_click.h"
#include "views/reader/desktop_reader_click_gate.h"

#include <QList>
#include <QRectF>
#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>
#include <optional>

class QMenu;
class QTimer;

namespace lumavoce {

class ApplicationActivity;

// Everything a block's view shows; the row hands a new one on every change.
struct DesktopTextViewInput {
    ReaderBlock block;
    // Base size before the role factor, in device-independent pixels.
    double fontSize = 20;
    // UTF-16 offset in the block text of the speech; none: no spoken line in this block.
    std::optional<qint64> spokenOffset;
    // Saved highlights mapped into the block text.
    QList<TextRange> highlights;
    bool allowsListening = false;
    bool dark = false;
    // The chosen find result in the block text, if it lies here.
    std::optional<TextRange> found;
};

// The role's type: title 1.6 × and heading 1.2 × the base size, semibold; others regular; line
// spacing 0.28 × the size.
struct ReaderBlockType {
    qreal pixelSize = 20;
    QFont::Weight weight = QFont::Normal;
    qreal lineSpacing = 5.6;
};
ReaderBlockType readerBlockType(ReaderBlockRole role, double fontSize);

class DesktopSelectableText final : public QTextEdit {
    Q_OBJECT

public:
    static constexpr int verticalInset = 3;

    explicit DesktopSelectableText(QWidget* parent = nullptr);
    ~DesktopSelectableText() override;

    std::function<void(TextRange)> onHighlight;
    std::function<void(TextRange)> onRemoveHighlight;
    std::function<void()> onListen;
    std::function<void(TextRange, QRectF)> onLineLayout;
    std::function<void(bool)> onSelectionChanged;

    // Whether the application is active when a click's listen falls due (none: asks Qt).
    void setActivity(const ApplicationActivity* activity) { m_activity = activity; }
    // The wait between a click's release and its listen; none: the desktop's double-click interval.
    void setListenDelay(std::optional<double> seconds) { m_listenDelay = seconds; }

    // Applies a new input (see the header comment for what is rebuilt when).
    void apply(const DesktopTextViewInput& input, DesktopReaderClickGate* gate);

    // The height a block needs at `width`: ceil(used height + 6); none for no or zero width.
    static std::optional<int> measuredHeight(const ReaderBlock& block, double fontSize, int width);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The context menu for the current selection, without showing it (the caller owns it).
    QMenu* buildContextMenu();

    const std::optional<QString>& representedBlockID() const { return m_representedBlockID; }
    TextRange selectedRange() const;
    // The band's characters, none when no band is drawn.
    std::optional<TextRange> bandRange() const;
    const std::optional<TextRange>& lastLineRange() const { return m_lastLineRange; }
    const std::optional<QRectF>& lastLineRect() const { return m_lastLineRect; }
    bool hasPendingListening() const;
    // Whether the block's text runs right to left (its lines align to the right edge).
    bool isRightToLeft() const;
    // Whether a point of the viewport lies on a line's text (not in the blank beside a short
    // line, below the text or in the inset).
    bool isPointOnText(QPointF viewportPoint) const;
    // How often the document content was rebuilt, for tests of needless rebuilds.
    int contentRebuilds() const { return m_contentRebuilds; }

    void highlightSelection();
    void removeSelectionHighlight();
    void listenFromPassage();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Content;
    void cancelPendingListening();
    void beginSequence(QMouseEvent& event, int clickCount);
    void scheduleListening(quint64 ticket);
    void performScheduledListening();
    double clockNow() const;
    void refreshSpokenLine();
    void reportSelection();

    std::optional<QString> m_representedBlockID;
    std::optional<qint64> m_spokenOffset;
    bool m_dark = false;
    bool m_allowsListening = false;
    DesktopReaderClickGate* m_gate = nullptr;
    std::unique_ptr<Content> m_content;
    std::optional<TextRange> m_lastLineRange;
    std::optional<QRectF> m_lastLineRect;
    std::optional<TextRange> m_band;
    int m_contentRebuilds = 0;

    const ApplicationActivity* m_activity = nullptr;
    std::optional<double> m_listenDelay;
    std::optional<DesktopParagraphMouseSequence> m_sequence;
    // The last double-click's time and point: a press soon after, close by, is a triple click.
    std::optional<std::pair<double, QPointF>> m_lastDoubleClick;
    QTimer* m_pendingListening = nullptr;
    quint64 m_pendingTicket = 0;
    std::optional<QString> m_pendingBlockID;
    DesktopReaderClickGate* m_pendingGate = nullptr;
};

} // namespace lumavoce
