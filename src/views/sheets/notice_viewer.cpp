#include "views/sheets/notice_viewer.h"

#include "views/toolkit/text_styles.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace lumavoce {

QFont noticeTextFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    return font;
}

void showNoticeDocuments(QPlainTextEdit& viewer, const QList<DesktopNoticeDocument>& documents)
{
    QTextDocument* document = viewer.document();
    document->setUndoRedoEnabled(false);
    document->clear();
    QTextCharFormat titleFormat;
    titleFormat.setFont(textFont(TextStyle::headline));
    QTextCharFormat textFormat;
    textFormat.setFont(noticeTextFont());

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (qsizetype index = 0; index < documents.size(); ++index) {
        const DesktopNoticeDocument& notice = documents.at(index);
        if (index > 0) {
            cursor.insertBlock({}, textFormat);
            cursor.insertBlock({}, titleFormat);
        }
        cursor.setCharFormat(titleFormat);
        cursor.insertText(notice.title, titleFormat);
        cursor.insertBlock({}, textFormat);
        cursor.insertText(notice.text, textFormat);
    }
    cursor.endEditBlock();
    viewer.moveCursor(QTextCursor::Start);
    viewer.verticalScrollBar()->setValue(0);
}

} // namespace lumavoce
