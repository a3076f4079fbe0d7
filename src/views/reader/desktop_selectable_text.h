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
// reports are queued to the event loop and re-checked before they call out. GUI thread only.

#include "platform/text/text_range.h"
#include "reader/presentation/reader_presentation.h"
#include "views/reader/desktop_reader_click_gate.h"

#include <QList>
#include <QRectF>
#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>
#include <optional>

class QMenu;

namespace lumavoce {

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
    // Cancels a click that waits to start listening; the click handling sets it.
    std::function<void()> onCancelPendingListening;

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

private:
    struct Content;
    void cancelPendingListening();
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
};

} // namespace lumavoce
