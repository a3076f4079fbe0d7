// The reader's views against plain Qt text, one mode per run (time each pair as whole processes):
//
//   block     build and measure a 3000-character block with 40 colour runs in the block view,
//             then move the spoken band line by line, 200 times over;
//   plain     QTextDocument::setPlainText plus layout of the same text, 200 times over;
//   page      a 10,000-block book in the continuous page: first paint, one resize, a jump to the
//             last block (each painted);
//   textedit  the same text in one QTextEdit (setPlainText): first paint, one resize, the cursor
//             to the end (each painted).

#include "views/reader/desktop_reader_page.h"
#include "views/reader/desktop_selectable_text.h"
#include "support/views/fixture_book.h"
#include "views/toolkit/text_styles.h"
#include "views/toolkit/view_clock.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <cstdio>
#include <cstring>

namespace {

using namespace lumavoce;

constexpr int rounds = 200;

QString blockText()
{
    QString text;
    const QString sentence = QStringLiteral("The lamp was lit an hour before sunset, as it had been for forty years. ");
    while (text.size() < 3000)
        text += sentence;
    return text.left(3000);
}

int runBlock()
{
    ReaderBlock block;
    block.id = QStringLiteral("bench");
    block.text = blockText();
    for (int run = 0; run < 40; ++run)
        block.colorRuns << ReaderTextColorRun{SourceRange{run * 70, 12}, ReaderTextColor{0.8, 0.1, 0.1, 1}};
    qint64 total = 0;
    for (int round = 0; round < rounds; ++round) {
        DesktopSelectableText view;
        view.resize(690, 900);
        DesktopTextViewInput input{block, 20, std::nullopt, {}, true, false, std::nullopt};
        view.apply(input, nullptr);
        total += DesktopSelectableText::measuredHeight(block, 20, 690).value_or(0);
        // The band line by line: one offset per line of the laid-out block.
        const QTextBlock textBlock = view.document()->firstBlock();
        view.document()->documentLayout()->blockBoundingRect(textBlock);
        const QTextLayout* layout = textBlock.layout();
        for (int line = 0; layout && line < layout->lineCount(); ++line) {
            input.spokenOffset = layout->lineAt(line).textStart();
            view.apply(input, nullptr);
        }
        total += view.bandRange() ? 1 : 0;
    }
    std::printf("%lld\n", static_cast<long long>(total));
    return 0;
}

int runPlain()
{
    const QString text = blockText();
    qint64 total = 0;
    for (int round = 0; round < rounds; ++round) {
        QTextDocument document;
        document.setDefaultFont(serifFont(20));
        document.setPlainText(text);
        document.setTextWidth(690);
        total += qint64(document.documentLayout()->documentSize().height());
    }
    std::printf("%lld\n", static_cast<long long>(total));
    return 0;
}

int runPage()
{
    const FixtureBook book = makeFixtureBook(10000);
    DesktopReaderPage page{ViewClock::system()};
    page.resize(1180, 700);
    page.setPresentation(book.presentation);
    page.show();
    page.grab();
    page.resize(900, 700);
    page.grab();
    page.scroll({book.presentation->blocks.constLast().id, std::nullopt, ScrollAnchor::top, ScrollMotion::jump});
    page.grab();
    std::printf("%d rows\n", page.liveRowCount());
    return 0;
}

int runTextEdit()
{
    const FixtureBook book = makeFixtureBook(10000);
    QStringList paragraphs;
    for (const ReaderBlock& block : book.presentation->blocks)
        paragraphs << block.text;
    QTextEdit edit;
    edit.setReadOnly(true);
    edit.setFont(serifFont(20));
    edit.resize(1180, 700);
    edit.setPlainText(paragraphs.join(QStringLiteral("\n\n")));
    edit.show();
    edit.grab();
    edit.resize(900, 700);
    edit.grab();
    edit.moveCursor(QTextCursor::End);
    edit.ensureCursorVisible();
    edit.grab();
    std::printf("%d\n", int(edit.document()->blockCount()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "block") == 0)
        return runBlock();
    if (std::strcmp(mode, "plain") == 0)
        return runPlain();
    if (std::strcmp(mode, "page") == 0)
        return runPage();
    if (std::strcmp(mode, "textedit") == 0)
        return runTextEdit();
    std::fprintf(stderr, "usage: bench_reader_views block|plain|page|textedit\n");
    return 2;
}
