/*
 * Holds the matches for the list view and draws each as a one-line header above a snippet of
 * limited height. Measuring and painting share the same fonts, formats and layout helper, and must
 * go on doing so: a change to only one of them makes rows overlap or leaves gaps. The find panel
 * also calls rowHeight() directly to size the list.
 */
#include "views/reader/desktop_find_results.h"

#include "views/reader/desktop_find_request.h"
#include "views/toolkit/text_styles.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLine>

namespace lumavoce {

namespace {

// Left free on both sides of the text, in rowHeight() and paint() alike.
constexpr int horizontalInset = 6;

QFont headerFont()
{
    return textFont(TextStyle::caption, QFont::DemiBold);
}

QFont snippetFont()
{
    return textFont(TextStyle::callout);
}

// Lays the snippet out at `width`, at most `snippetLines` lines; returns the height used.
qreal layoutSnippet(QTextLayout& layout, qreal width)
{
    layout.beginLayout();
    qreal height = 0;
    // createLine() returns an invalid line once the text is used up, so a short snippet takes less
    // height. Text beyond the last permitted line gets no line and is not drawn.
    for (int line = 0; line < DesktopFindResultDelegate::snippetLines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        textLine.setPosition(QPointF(0, height));
        height += textLine.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

// Equal matches cause no reset, so views keep their selection and scroll position.
void DesktopFindResultModel::setMatches(const QList<ReaderBookSearchMatch>& matches)
{
    if (matches == m_matches)
        return;
    beginResetModel();
    m_matches = matches;
    endResetModel();
}

// The pointer leads into m_matches and holds only until the next setMatches(). An index from
// another model, or outside the rows, gives null.
const ReaderBookSearchMatch* DesktopFindResultModel::match(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= m_matches.size())
        return nullptr;
    return &m_matches.at(index.row());
}

int DesktopFindResultModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_matches.size());
}

QVariant DesktopFindResultModel::data(const QModelIndex& index, int role) const
{
    const ReaderBookSearchMatch* found = match(index);
    if (!found)
        return {};
    // The delegate paints from the match itself; this text serves tooltips, accessibility and
    // other users of the model.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return findResultHeader(*found) + u'\n' + found->snippet;
    return {};
}

QList<QTextLayout::FormatRange> DesktopFindResultDelegate::snippetFormats(const ReaderBookSearchMatch& match)
{
    const auto bold = findSnippetBoldRange(match.snippet, match.snippetMatchRange);
    if (!bold)
        return {};
    QTextLayout::FormatRange range;
    range.start = int(bold->location);
    range.length = int(bold->length);
    // The bold part uses the body style while the rest uses callout, so it can alter line breaks
    // and line height. The formats must therefore be set before the snippet is laid out, for
    // measuring as well as for painting.
    range.format.setFont(textFont(TextStyle::body, QFont::Bold));
    return {range};
}

// Adds header, spacing and snippet, rounding the snippet up so that no part of a pixel is cut off.
// The last row has no gap below it. A width of 300 leaves 288 for text; a width of 30 would leave
// 18 and is raised to 40.
int DesktopFindResultDelegate::rowHeight(const ReaderBookSearchMatch& match, int width, bool last)
{
    const int textWidth = std::max(40, width - 2 * horizontalInset);
    QTextLayout snippet(match.snippet, snippetFont());
    snippet.setFormats(snippetFormats(match));
    const qreal snippetHeight = layoutSnippet(snippet, textWidth);
    const int header = QFontMetrics(headerFont()).height();
    return header + headerSpacing + int(std::ceil(snippetHeight)) + (last ? 0 : rowSpacing);
}

QSize DesktopFindResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const DesktopFindResultModel*>(index.model());
    const ReaderBookSearchMatch* found = model ? model->match(index) : nullptr;
    if (!found)
        return {};
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The viewport's width is the one the panel measures with too, so the list's fixed height
    // agrees with its rows.
    const int width = view ? view->viewport()->width() : option.rect.width();
    return {width, rowHeight(*found, width, index.row() + 1 == model->rowCount())};
}

void DesktopFindResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    const auto* model = qobject_cast<const DesktopFindResultModel*>(index.model());
    const ReaderBookSearchMatch* found = model ? model->match(index) : nullptr;
    if (!found)
        return;
    painter->save();
    const bool last = index.row() + 1 == model->rowCount();
    // The gap below the row is part of its item rectangle and is taken off here, so that the wash
    // is not stretched over it.
    QRect row = option.rect.adjusted(0, 0, 0, last ? 0 : -rowSpacing);
    const QPalette& palette = option.palette;
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Selected)) {
        QColor wash = palette.color(QPalette::WindowText);
        // Selection gets the stronger wash, also when the row is hovered or focused at the same
        // time.
        wash.setAlphaF(option.state & QStyle::State_Selected ? 0.10F : 0.05F);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(wash);
        painter->drawRoundedRect(QRectF(row).adjusted(0, -3, 0, 3), 6, 6);
    }
    const int left = row.left() + horizontalInset;
    const int width = row.width() - 2 * horizontalInset;

    painter->setFont(headerFont());
    painter->setPen(secondaryTextColor(palette));
    const QFontMetrics headerMetrics(headerFont());
    const QString header = headerMetrics.elidedText(findResultHeader(*found), Qt::ElideRight, width);
    // drawText() with a point places the baseline there, so the ascent is added to bring the
    // header's top to the row's top.
    painter->drawText(QPoint(left, row.top() + headerMetrics.ascent()), header);

    QTextLayout snippet(found->snippet, snippetFont());
    snippet.setFormats(snippetFormats(*found));
    // The same minimum of 40 as in rowHeight(), so the lines break where they were measured.
    layoutSnippet(snippet, std::max(40, width));
    painter->setPen(palette.color(QPalette::WindowText));
    snippet.draw(painter, QPointF(left, row.top() + headerMetrics.height() + headerSpacing));
    painter->restore();
}

} // namespace lumavoce
