// The notices sheet's viewer against plain Qt text, one mode per run (time the pair whole,
// process against process):
//
//   viewer   ten 1 MiB notices put into the sheet's QPlainTextEdit (titles in the headline font,
//            texts in the monospaced font), shown and painted, five times over;
//   plain    the same ten texts joined and given to QPlainTextEdit::setPlainText, shown and
//            painted, five times over.
//
// Run with QT_QPA_PLATFORM=offscreen.

#include "views/sheets/notice_viewer.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <cstdio>
#include <cstring>

namespace {

using namespace lumavoce;

constexpr int rounds = 5;
constexpr int noticeCount = 10;
constexpr qsizetype noticeBytes = 1048576;

QList<DesktopNoticeDocument> notices()
{
    const QString line = QStringLiteral(
        "Permission is hereby granted, free of charge, to any person obtaining a copy of this software.\n");
    QString text;
    while (text.size() + line.size() <= noticeBytes)
        text += line;
    QList<DesktopNoticeDocument> documents;
    for (int index = 0; index < noticeCount; ++index)
        documents.append({QStringLiteral("Notice-%1.txt").arg(index), QStringLiteral("Notice-%1").arg(index), text});
    return documents;
}

qint64 paint(QPlainTextEdit& viewer)
{
    viewer.show();
    QApplication::processEvents();
    viewer.repaint();
    return viewer.document()->blockCount();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const bool viewerMode = argc > 1 && std::strcmp(argv[1], "viewer") == 0;
    const bool plainMode = argc > 1 && std::strcmp(argv[1], "plain") == 0;
    if (!viewerMode && !plainMode) {
        std::fprintf(stderr, "usage: bench_notice_viewer viewer|plain\n");
        return 2;
    }
    const QList<DesktopNoticeDocument> documents = notices();
    QString joined;
    for (const DesktopNoticeDocument& document : documents)
        joined += document.title + u'\n' + document.text + u'\n';

    qint64 blocks = 0;
    for (int round = 0; round < rounds; ++round) {
        QPlainTextEdit viewer;
        viewer.resize(662, 430);
        viewer.setReadOnly(true);
        if (viewerMode) {
            showNoticeDocuments(viewer, documents);
        } else {
            viewer.setFont(noticeTextFont());
            viewer.setPlainText(joined);
        }
        blocks += paint(viewer);
    }
    std::printf("%lld blocks\n", static_cast<long long>(blocks));
    return 0;
}
