#pragma once

// The find panel's result rows: a list model over the matches and a delegate that paints each
// row as plain text, the header (chapter title or "Page N") above the snippet, the match in the
// snippet set in bold through text-layout formats. Rows are laid out only when the list asks
// for them, so 200 matches cost what the visible ones cost.

#include "reader/search/reader_book_search.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QTextLayout>

namespace lumavoce {

class DesktopFindResultModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setMatches(const QList<ReaderBookSearchMatch>& matches);
    const QList<ReaderBookSearchMatch>& matches() const { return m_matches; }
    // The match of a row, or none for a row outside the list.
    const ReaderBookSearchMatch* match(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the header, then a line break and the snippet (for accessibility).
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<ReaderBookSearchMatch> m_matches;
};

class DesktopFindResultDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int headerSpacing = 4;
    static constexpr int rowSpacing = 12;
    static constexpr int snippetLines = 3;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's height at `width`, spacing below included unless it is the last row.
    static int rowHeight(const ReaderBookSearchMatch& match, int width, bool last);
    // The snippet's formats: the match in the body font in bold, or nothing.
    static QList<QTextLayout::FormatRange> snippetFormats(const ReaderBookSearchMatch& match);
};

} // namespace lumavoce
