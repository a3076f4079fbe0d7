#include "views/reader/desktop_selectable_text.h"

#include "library/appearance/theme_colors.h"
#include "views/reader/desktop_reader_block_accessible.h"
#include "views/reader/reader_run_color.h"
#include "views/toolkit/text_styles.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace lumavoce {

namespace {

QColor grey(double white)
{
    return QColor::fromRgbF(float(white), float(white), float(white));
}

bool fits(qint64 location, qint64 length, qsizetype textLength)
{
    return location >= 0 && length >= 0 && location + length <= textLength;
}

QTextBlockFormat blockFormatFor(const ReaderBlockType& type)
{
    QTextBlockFormat format;
    format.setLineHeight(type.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    return format;
}

void prepareDocument(QTextDocument& document, const QString& text, const ReaderBlockType& type)
{
    document.setUndoRedoEnabled(false);
    document.setDocumentMargin(0);
    document.setDefaultFont(serifFont(type.pixelSize, type.weight));
    document.setPlainText(text);
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    cursor.setBlockFormat(blockFormatFor(type));
}

} // namespace

ReaderBlockType readerBlockType(ReaderBlockRole role, double fontSize)
{
    ReaderBlockType type;
    const double factor = role == ReaderBlockRole::title ? 1.6 : role == ReaderBlockRole::heading ? 1.2 : 1.0;
    type.pixelSize = fontSize * factor;
    type.weight = role == ReaderBlockRole::title || role == ReaderBlockRole::heading ? QFont::DemiBold : QFont::Normal;
    type.lineSpacing = 0.28 * type.pixelSize;
    return type;
}

// What the document shows; equal contents need no rebuild.
struct DesktopSelectableText::Content {
    QString text;
    qreal pixelSize = 0;
    QFont::Weight weight = QFont::Normal;
    bool dark = false;
    QList<std::pair<TextRange, QColor>> runs;
    QList<TextRange> highlights;
    std::optional<TextRange> found;

    bool operator==(const Content& other) const
    {
        if (text != other.text || pixelSize != other.pixelSize || weight != other.weight || dark != other.dark
            || found != other.found || runs.size() != other.runs.size() || highlights.size() != other.highlights.size())
            return false;
        for (qsizetype index = 0; index < runs.size(); ++index) {
            const auto& [range, color] = runs.at(index);
            const auto& [otherRange, otherColor] = other.runs.at(index);
            if (range.location != otherRange.location || range.length != otherRange.length || color != otherColor)
                return false;
        }
        for (qsizetype index = 0; index < highlights.size(); ++index)
            if (highlights.at(index).location != other.highlights.at(index).location
                || highlights.at(index).length != other.highlights.at(index).length)
                return false;
        return true;
    }
};

DesktopSelectableText::DesktopSelectableText(QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setViewportMargins(0, verticalInset, 0, verticalInset);
    document()->setDocumentMargin(0);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QTextEdit::selectionChanged, this, &DesktopSelectableText::reportSelection);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { refreshSpokenLine(); });
    DesktopReaderBlockAccessible::install();
    m_pendingListening = new QTimer(this);
    m_pendingListening->setSingleShot(true);
    connect(m_pendingListening, &QTimer::timeout, this, &DesktopSelectableText::performScheduledListening);
}

DesktopSelectableText::~DesktopSelectableText() = default;

void DesktopSelectableText::apply(const DesktopTextViewInput& input, DesktopReaderClickGate* gate)
{
    const ReaderBlock& block = input.block;
    if (!m_representedBlockID || *m_representedBlockID != block.id) {
        cancelPendingListening();
        m_representedBlockID = block.id;
    }
    m_gate = gate;
    m_allowsListening = input.allowsListening;

    const ReaderBlockType type = readerBlockType(block.role, input.fontSize);
    Content content;
    content.text = block.text;
    content.pixelSize = type.pixelSize;
    content.weight = type.weight;
    content.dark = input.dark;
    const qsizetype length = block.text.size();
    for (const ReaderTextColorRun& run : block.colorRuns)
        if (fits(run.range.location, run.range.length, length))
            content.runs.append({TextRange{qsizetype(run.range.location), qsizetype(run.range.length)},
                                 readerRunColor(run.color, input.dark)});
    for (const TextRange& highlight : input.highlights)
        if (fits(highlight.location, highlight.length, length))
            content.highlights.append(highlight);
    if (input.found && fits(input.found->location, input.found->length, length) && !input.found->isEmpty())
        content.found = input.found;

    if (!m_content || !(*m_content == content)) {
        const QTextCursor before = textCursor();
        const int anchor = before.anchor();
        const int position = before.position();
        QTextDocument& doc = *document();
        prepareDocument(doc, content.text, type);
        QTextCursor cursor(&doc);
        cursor.select(QTextCursor::Document);
        QTextCharFormat base;
        base.setForeground(content.dark ? grey(0.92) : grey(0.1));
        cursor.mergeCharFormat(base);
        for (const auto& [range, color] : content.runs) {
            QTextCursor run(&doc);
            run.setPosition(int(range.location));
            run.setPosition(int(range.end()), QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setForeground(color);
            run.mergeCharFormat(format);
        }
        // Yellow at 35 % over the reader's background, laid down opaque: translucent runs drawn
        // side by side (a colour run inside a highlight) leave seams where their edges overlap.
        const QColor pure = content.dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
        const QColor ground = readerBackgroundColor(content.dark);
        const auto over = [](float colour, float background) { return 0.35F * colour + 0.65F * background; };
        const QColor yellow = QColor::fromRgbF(over(pure.redF(), ground.redF()), over(pure.greenF(), ground.greenF()),
                                               over(pure.blueF(), ground.blueF()));
        for (const TextRange& range : content.highlights) {
            QTextCursor mark(&doc);
            mark.setPosition(int(range.location));
            mark.setPosition(int(range.end()), QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setBackground(yellow);
            mark.mergeCharFormat(format);
        }
        // The chosen find result: the accent at 35 % over the page, so it reads apart from the
        // yellow of saved highlights and the text keeps its contrast.
        if (content.found) {
            const QColor accent = content.dark ? QColor(0x3d, 0x7b, 0xd9) : QColor(0x2f, 0x6f, 0xd6);
            const QColor tint =
                QColor::fromRgbF(over(accent.redF(), ground.redF()), over(accent.greenF(), ground.greenF()),
                                 over(accent.blueF(), ground.blueF()));
            QTextCursor mark(&doc);
            mark.setPosition(int(content.found->location));
            mark.setPosition(int(content.found->end()), QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setBackground(tint);
            mark.mergeCharFormat(format);
        }
        // The selection survives when it still lies inside the new text.
        QTextCursor restored(&doc);
        if (std::max(anchor, position) <= length && anchor != position) {
            restored.setPosition(anchor);
            restored.setPosition(position, QTextCursor::KeepAnchor);
        }
        setTextCursor(restored);
        m_content = std::make_unique<Content>(std::move(content));
        ++m_contentRebuilds;
        updateGeometry();
    }

    setObjectName(QStringLiteral("readerBlock-") + block.id);
    setAccessibleName(QStringLiteral("readerBlock-") + block.id);
    m_spokenOffset = input.spokenOffset;
    m_dark = input.dark;
    refreshSpokenLine();
}

std::optional<int> DesktopSelectableText::measuredHeight(const ReaderBlock& block, double fontSize, int width)
{
    if (width <= 0)
        return std::nullopt;
    QTextDocument document;
    prepareDocument(document, block.text, readerBlockType(block.role, fontSize));
    document.setTextWidth(width);
    return int(std::ceil(document.documentLayout()->documentSize().height() + 2 * verticalInset));
}

int DesktopSelectableText::heightForWidth(int width) const
{
    if (!m_content || width <= 0)
        return -1;
    ReaderBlock block;
    block.text = m_content->text;
    QTextDocument measure;
    prepareDocument(measure, m_content->text,
                    ReaderBlockType{m_content->pixelSize, m_content->weight, 0.28 * m_content->pixelSize});
    measure.setTextWidth(width);
    return int(std::ceil(measure.documentLayout()->documentSize().height() + 2 * verticalInset));
}

QSize DesktopSelectableText::sizeHint() const
{
    const int width = qMax(1, this->width());
    return {width, qMax(0, heightForWidth(width))};
}

bool DesktopSelectableText::isRightToLeft() const
{
    return document()->firstBlock().textDirection() == Qt::RightToLeft;
}

TextRange DesktopSelectableText::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return TextRange{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

std::optional<TextRange> DesktopSelectableText::bandRange() const
{
    return m_band;
}

void DesktopSelectableText::refreshSpokenLine()
{
    m_band.reset();
    setExtraSelections({});
    QTextDocument& doc = *document();
    const qsizetype length = m_content ? m_content->text.size() : 0;
    const int containerWidth = viewport()->width();
    if (!m_spokenOffset || *m_spokenOffset < 0 || *m_spokenOffset >= length || containerWidth <= 1) {
        m_lastLineRange.reset();
        m_lastLineRect.reset();
        return;
    }
    const int offset = int(*m_spokenOffset);
    const QTextBlock textBlock = doc.findBlock(offset);
    if (!textBlock.isValid())
        return;
    const QRectF blockRect = doc.documentLayout()->blockBoundingRect(textBlock); // lays the block out
    QTextLayout* layout = textBlock.layout();
    if (!layout || layout->lineCount() == 0)
        return;
    const QTextLine line = layout->lineForTextPosition(offset - textBlock.position());
    if (!line.isValid())
        return;
    const TextRange range{textBlock.position() + line.textStart(), line.textLength()};
    QTextCursor cursor(&doc);
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(std::min<qsizetype>(range.end(), length)), QTextCursor::KeepAnchor);
    QTextEdit::ExtraSelection band;
    band.cursor = cursor;
    band.format.setBackground(m_dark ? grey(0.19) : grey(0.9));
    setExtraSelections({band});
    m_band = range;

    const QRectF rect = line.rect().translated(blockRect.topLeft()).translated(0, verticalInset);
    if (m_lastLineRange && m_lastLineRange->location == range.location && m_lastLineRange->length == range.length
        && m_lastLineRect == rect)
        return;
    m_lastLineRange = range;
    m_lastLineRect = rect;
    QPointer<DesktopSelectableText> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, range, rect] {
            if (!self || !self->m_lastLineRange || !self->m_lastLineRect)
                return;
            if (self->m_lastLineRange->location != range.location || self->m_lastLineRange->length != range.length
                || *self->m_lastLineRect != rect)
                return;
            if (self->onLineLayout)
                self->onLineLayout(range, rect);
        },
        Qt::QueuedConnection);
}

void DesktopSelectableText::reportSelection()
{
    const bool selected = textCursor().hasSelection();
    if (selected)
        cancelPendingListening();
    QPointer<DesktopSelectableText> self(this);
    const std::optional<QString> captured = m_representedBlockID;
    QMetaObject::invokeMethod(
        this,
        [self, captured] {
            if (!self || !self->isVisible() || self->m_representedBlockID != captured)
                return;
            if (self->onSelectionChanged)
                self->onSelectionChanged(self->textCursor().hasSelection());
        },
        Qt::QueuedConnection);
}

QMenu* DesktopSelectableText::buildContextMenu()
{
    cancelPendingListening();
    if (m_gate)
        m_gate->invalidate();
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        menu = new QMenu;
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().constFirst();
    if (textCursor().hasSelection()) {
        auto* highlight = new QAction(tr("Highlight"), menu);
        connect(highlight, &QAction::triggered, this, &DesktopSelectableText::highlightSelection);
        menu->insertAction(first, highlight);
        // Removing is offered only where there is a highlight to remove.
        const TextRange selected = selectedRange();
        const bool overHighlight = m_content
            && std::any_of(m_content->highlights.cbegin(), m_content->highlights.cend(), [&](const TextRange& range) {
                                       return range.location < selected.end() && selected.location < range.end();
                                   });
        if (overHighlight) {
            auto* remove = new QAction(tr("Remove Highlight"), menu);
            connect(remove, &QAction::triggered, this, &DesktopSelectableText::removeSelectionHighlight);
            menu->insertAction(first, remove);
        }
        first = menu->insertSeparator(first);
        first = highlight;
    }
    if (m_allowsListening) {
        auto* listen = new QAction(tr("Listen from This Passage"), menu);
        connect(listen, &QAction::triggered, this, &DesktopSelectableText::listenFromPassage);
        menu->insertAction(first, listen);
    }
    return menu;
}

void DesktopSelectableText::highlightSelection()
{
    if (onHighlight)
        onHighlight(selectedRange());
}

void DesktopSelectableText::removeSelectionHighlight()
{
    if (onRemoveHighlight)
        onRemoveHighlight(selectedRange());
}

void DesktopSelectableText::listenFromPassage()
{
    if (!m_allowsListening)
        return;
    cancelPendingListening();
    if (onListen)
        onListen();
}

void DesktopSelectableText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    refreshSpokenLine();
}

void DesktopSelectableText::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// The block never scrolls itself: the wheel belongs to the page around it.
void DesktopSelectableText::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

void DesktopSelectableText::hideEvent(QHideEvent* event)
{
    cancelPendingListening();
    QTextEdit::hideEvent(event);
}

} // namespace lumavoce
