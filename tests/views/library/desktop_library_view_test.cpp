#include "views/library/desktop_library_view.h"

#include "library/covers/cover_source.h"
#include "support/views/fake_library_store.h"
#include "views/library/library_file_picker.h"
#include "views/library/library_grid_model.h"
#include "views/library/library_grid_view.h"
#include "views/library/library_screen_state.h"
#include "views/library/library_shelf.h"
#include "views/library/library_sidebar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using testing::FakeLibraryStore;

class NoCovers final : public CoverSource {
public:
    QCoro::Task<std::optional<QByteArray>> loadCover(QUuid, QUrl, qint64, CancellationToken) override
    {
        co_return std::nullopt;
    }
};

class CountingPicker final : public LibraryFilePicker {
public:
    void open(QWidget*, std::function<void(const QList<QUrl>&)> closed) override
    {
        ++opened;
        m_closed = std::move(closed);
    }
    bool isOpen() const override { return static_cast<bool>(m_closed); }
    void close(const QList<QUrl>& chosen) { std::exchange(m_closed, nullptr)(chosen); }

    int opened = 0;

private:
    std::function<void(const QList<QUrl>&)> m_closed;
};

class LibraryViewTest : public ::testing::Test {
protected:
    LibraryViewTest()
    {
        first = &store.addBook("<b>x</b>", "first.pdf");
        second = &store.addBook("Second", "second.epub");
        auto owned = std::make_unique<CountingPicker>();
        picker = owned.get();
        view = std::make_unique<DesktopLibraryView>(store, &covers, std::move(owned));
        view->resize(1180, 790);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    LibraryGridView& grid() const { return view->shelf().grid(); }
    QPoint cardCentre(DocumentRecord& record) const
    {
        const int row = view->shelf().gridModel().rowOf(record.id());
        return grid().visualRect(grid().model()->index(row, 0)).center();
    }

    FakeLibraryStore store;
    NoCovers covers;
    CountingPicker* picker = nullptr;
    DocumentRecord* first = nullptr;
    DocumentRecord* second = nullptr;
    std::unique_ptr<DesktopLibraryView> view;
};

TEST_F(LibraryViewTest, IdentifiersExistAndTextsArePlain)
{
    for (const char* name : {"librarySearch", "libraryShelf", "importDocuments", "openSettings"})
        EXPECT_NE(view->findChild<QWidget*>(name), nullptr) << name;
    QListWidget& list = view->sidebar().list();
    QStringList identifiers;
    for (int row = 0; row < list.count(); ++row)
        identifiers << list.item(row)->data(Qt::AccessibleTextRole).toString();
    for (const char* raw : {"all", "epubs", "pdfs", "finished"})
        EXPECT_TRUE(identifiers.contains(QStringLiteral("libraryCategory-") + raw)) << raw;

    // A title with markup shows its characters, in the grid and in "Now listening".
    EXPECT_EQ(grid().model()->index(view->shelf().gridModel().rowOf(first->id()), 0).data().toString(), "<b>x</b>");
    store.setActiveDocument(first);
    store.setPlan(first->id());
    bool found = false;
    for (QLabel* label : view->sidebar().findChildren<QLabel*>())
        if (label->text() == "<b>x</b>") {
            found = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    EXPECT_TRUE(found);
}

TEST_F(LibraryViewTest, OKClearsTheMessage)
{
    store.setMessage(QStringLiteral("<i>Could not open</i>"));
    QMessageBox* alert = view->messageAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert->text().remove(QChar(0x200B)), "<i>Could not open</i>");
    ASSERT_FALSE(alert->buttons().isEmpty());
    alert->buttons().first()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !store.message().has_value(); }));
}

TEST_F(LibraryViewTest, AFailedImportsReasonIsShownWithTheFileName)
{
    const QString reason = QStringLiteral("This PDF is damaged or could not be decoded.");
    store.setImportResults({DocumentImportResult{QUuid::createUuid(), "deb_debmake-doc.pdf", std::nullopt, reason}});
    store.setMessage(reason);
    QMessageBox* alert = view->messageAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text().remove(QChar(0x200B)), QStringLiteral("deb_debmake-doc.pdf: ") + reason);
}

// The summary of several failed imports keeps its own words; its lines, one per failed file,
// stand below it in plain type.
TEST_F(LibraryViewTest, SeveralFailedImportsAreListedBelowTheSummary)
{
    const QString epub = QStringLiteral("mimetype-not-first.epub: This file is not a valid supported EPUB.");
    const QString pdf = QStringLiteral("deb_debmake-doc.pdf: This PDF is damaged or could not be decoded.");
    store.setImportResults({DocumentImportResult{QUuid::createUuid(), "mimetype-not-first.epub", std::nullopt,
                                                 QStringLiteral("This file is not a valid supported EPUB.")},
                            DocumentImportResult{QUuid::createUuid(), "deb_debmake-doc.pdf", std::nullopt,
                                                 QStringLiteral("This PDF is damaged or could not be decoded.")}});
    store.setMessage(QStringLiteral("Added 0 file(s). 2 could not finish: ") + epub + u'\n' + pdf);
    QMessageBox* alert = view->messageAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text().remove(QChar(0x200B)), QStringLiteral("Added 0 file(s). 2 could not finish:"));
    EXPECT_EQ(alert->informativeText().remove(QChar(0x200B)), epub + u'\n' + pdf);

    // Any other message is shown whole.
    store.setMessage(QStringLiteral("Wait for the current import to finish before removing failed copies."));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return alert->text().remove(QChar(0x200B))
            == QStringLiteral("Wait for the current import to finish before removing failed copies.");
    }));
    EXPECT_TRUE(alert->informativeText().isEmpty());
}

TEST_F(LibraryViewTest, TheRemovalQuestionNamesTheBook)
{
    view->state().setPendingDelete(second);
    QMessageBox* question = view->removalConfirmation();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Remove the local copy of \u201cSecond\u201d?"));
    EXPECT_EQ(question->informativeText(), QStringLiteral("Your original PDF or EPUB will remain unchanged."));
    // Neither button carries a symbol (a standard Cancel would bring the style's red cross).
    ASSERT_EQ(question->buttons().size(), 2);
    for (QAbstractButton* button : question->buttons())
        EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cancel"));
}

// The alert's wrapping follows its text: a short message replaced by a long one (a second
// failure's) shows every line instead of cutting the long one off at the first width.
TEST_F(LibraryViewTest, AMessageReplacedByALongerOneWrapsWholeInsideTheAlert)
{
    store.setMessage(QStringLiteral("Added."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->messageAlert() != nullptr && view->messageAlert()->isVisible(); }));
    const QString reason =
        QStringLiteral("This EPUB's \"mimetype\" entry is not the first entry in the archive. This file is not a valid "
                       "EPUB; export it again from the application that made it. Your original is unchanged.");
    store.setMessage(reason);
    QMessageBox* alert = view->messageAlert();
    ASSERT_NE(alert, nullptr);
    auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text().remove(QChar(0x200B)) == reason; }));
    QTest::qWait(50);
    EXPECT_LE(alert->width(), 700);
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line of the text is shown";
    EXPECT_GE(label->height(), 2 * label->fontMetrics().lineSpacing());
}

TEST_F(LibraryViewTest, SingleClickOpensAtOnceAndDoubleClickListensOnce)
{
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, cardCentre(*second));
    EXPECT_EQ(view->state().selection(), second->id());
    EXPECT_EQ(store.prepared, QList<QUuid>{second->id()});

    view->state().showCategory(DesktopLibraryCategory::all);
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, cardCentre(*first));
    QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, cardCentre(*first));
    EXPECT_EQ(store.listened, QList<QUuid>{first->id()});
    EXPECT_EQ(store.prepared, (QList<QUuid>{second->id(), first->id()})); // selecting it opens it once

    // The opening that the first click started holds the cards (the store reports it as busy):
    // the second click's listening waits for it rather than being lost.
    view->state().showCategory(DesktopLibraryCategory::all);
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, cardCentre(*second));
    store.setImporting(true);
    QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, cardCentre(*second));
    EXPECT_EQ(store.listened, QList<QUuid>{first->id()});
    store.setImporting(false);
    EXPECT_EQ(store.listened, (QList<QUuid>{first->id(), second->id()}));

    // Return and Space are consumed; during an import they do nothing.
    store.setImporting(true);
    grid().setCurrentIndex(grid().model()->index(0, 0));
    QTest::keyClick(&grid(), Qt::Key_Space);
    EXPECT_EQ(store.listened.size(), 2);
}

TEST_F(LibraryViewTest, MenuPlayDuringAnImportWaitsForItsEnd)
{
    store.setImporting(true);
    const QModelIndex index = grid().model()->index(0, 0);
    grid().showContextMenu(index, grid().viewport()->mapToGlobal(cardCentre(*store.documents().last())));
    QMenu* menu = grid().findChild<QMenu*>("libraryCardMenu");
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Play", "Move earlier", "Move later", "Remove local copy…"}));
    menu->actions().first()->trigger();
    menu->close();
    EXPECT_TRUE(store.listened.isEmpty());
    store.setImporting(false);
    EXPECT_EQ(store.listened.size(), 1);
}

// The cards as assistive technology sees them: title, subtitle and the menu's actions, which do
// nothing during an import and follow the book when it moves.
TEST_F(LibraryViewTest, CardsOfferPlayAndMovesToAssistiveTechnologyExceptDuringAnImport)
{
    QAccessibleInterface* shelf = QAccessible::queryAccessibleInterface(&grid());
    ASSERT_NE(shelf, nullptr);
    EXPECT_EQ(shelf->role(), QAccessible::List);
    ASSERT_EQ(shelf->childCount(), 2);
    const auto rowOf = [&](DocumentRecord& record) { return view->shelf().gridModel().rowOf(record.id()); };
    QAccessibleInterface* card = shelf->child(rowOf(*second));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->role(), QAccessible::ListItem);
    EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("Second"));
    EXPECT_EQ(card->text(QAccessible::Description), QStringLiteral("EPUB"));
    EXPECT_EQ(card->parent(), shelf);
    EXPECT_EQ(shelf->indexOfChild(card), rowOf(*second));
    EXPECT_EQ(shelf->childAt(card->rect().center().x(), card->rect().center().y()), card);
    QAccessibleActionInterface* actions = card->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), (QStringList{"Play", "Move earlier", "Move later"}));

    store.setImporting(true);
    const int before = rowOf(*second);
    for (const QString& action : actions->actionNames())
        actions->doAction(action);
    EXPECT_EQ(rowOf(*second), before);
    store.setImporting(false);
    EXPECT_TRUE(store.listened.isEmpty()) << "an action during an import is not kept for later";

    actions->doAction(before == 0 ? QStringLiteral("Move later") : QStringLiteral("Move earlier"));
    EXPECT_EQ(rowOf(*second), 1 - before);
    EXPECT_EQ(shelf->child(rowOf(*second)), card) << "the card's interface follows its book";
    EXPECT_EQ(shelf->indexOfChild(card), 1 - before);
    actions->doAction(QStringLiteral("Play"));
    EXPECT_EQ(store.listened, QList<QUuid>{second->id()});
}

TEST_F(LibraryViewTest, SynthesisedDropsImportOnlyLocalPDFAndEPUBFiles)
{
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &enter);
        const bool accepted = enter.isAccepted();
        if (accepted) {
            EXPECT_TRUE(view->state().isTargeted());
            QDropEvent dropEvent(QPointF(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.get(), &dropEvent);
            EXPECT_FALSE(view->state().isTargeted());
        }
        return accepted;
    };
    const QUrl pdf = QUrl::fromLocalFile("/tmp/a.pdf");
    const QUrl epub = QUrl::fromLocalFile("/tmp/b.EPUB");
    EXPECT_TRUE(drop({pdf, QUrl::fromLocalFile("/tmp/c.txt"), epub}));
    EXPECT_EQ(store.imports, (QList<QList<QUrl>>{{pdf, epub}}));
    EXPECT_FALSE(drop({QUrl::fromLocalFile("/tmp/c.txt")}));
    EXPECT_FALSE(drop({QUrl("https://example.com/remote.pdf")}));
    EXPECT_EQ(store.imports.size(), 1);
    EXPECT_FALSE(store.message());

    // The drop still works during an import, and the busy indicator shows.
    store.setImporting(true);
    EXPECT_TRUE(view->findChild<QWidget*>("libraryBusy")->isVisible());
    EXPECT_TRUE(drop({pdf}));
    EXPECT_EQ(store.imports.size(), 2);
}

TEST_F(LibraryViewTest, PickerAndSortPicker)
{
    view->findChild<QToolButton*>("importDocuments")->click();
    EXPECT_EQ(picker->opened, 1);
    store.setShowsLibraryImporter(true); // the menu command while it is open
    view->refresh();
    EXPECT_EQ(picker->opened, 1);
    picker->close({QUrl::fromLocalFile("/tmp/a.pdf")});
    EXPECT_FALSE(store.showsLibraryImporter());
    EXPECT_EQ(store.imports.size(), 1);

    const QList<QUuid> manual = store.libraryManualOrder();
    QComboBox& sort = view->shelf().sortPicker();
    sort.setCurrentIndex(sort.findText("My Order"));
    Q_EMIT sort.activated(sort.currentIndex());
    EXPECT_EQ(store.librarySortOrder(), LibrarySortOrder::manual);
    EXPECT_EQ(store.libraryManualOrder(), manual);
}

TEST_F(LibraryViewTest, PanelAndProgressFollowTheImport)
{
    const QString longName = QStringLiteral("deb_debmake-doc_a_very_long_file_name_that_goes_on_and_on_0123456789.pdf");
    store.setImportResults(
        {DocumentImportResult{QUuid::createUuid(), "bad.pdf", std::nullopt, QString("broken")},
         DocumentImportResult{QUuid::createUuid(), "good.epub", QUuid::createUuid(), std::nullopt},
         DocumentImportResult{QUuid::createUuid(), longName, std::nullopt, QString("The file could not be read.")}});
    EXPECT_TRUE(view->shelf().failedImportsPanel().isVisible());
    // Every failure by name with its reason, wrapped inside the panel.
    QLabel& list = view->shelf().failedImportList();
    EXPECT_EQ(list.text().remove(QChar(0x200B)),
              QStringLiteral("bad.pdf: broken\n") + longName + QStringLiteral(": The file could not be read."));
    EXPECT_TRUE(list.wordWrap());
    EXPECT_LE(list.geometry().right(), view->shelf().failedImportsPanel().width());
    store.setImporting(true);
    EXPECT_FALSE(view->shelf().failedImportsPanel().isVisible());
    EXPECT_TRUE(view->shelf().importProgress().isVisible());
    store.setImporting(false);
    view->findChild<QAbstractButton*>("libraryDismissImports")->click();
    ASSERT_NE(view->discardConfirmation(), nullptr);
}

} // namespace
} // namespace lumavoce

namespace lumavoce {
namespace {

TEST_F(LibraryViewTest, TheNewsBannerShowsOnlyWithContentAndWhileNothingPlaysOrCoversTheShelf)
{
    auto* banner = new QLabel(QStringLiteral("News"));
    view->setNewsBanner(banner);
    QWidget* slot = banner->parentWidget();
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->isVisible());

    // A banner with nothing to show hides itself, and its slot (with the shelf's spacing) goes too.
    banner->hide();
    EXPECT_FALSE(slot->isVisible());
    banner->show();
    EXPECT_TRUE(slot->isVisible());

    store.setActiveDocument(first);
    store.setPlan(first->id(), PlaybackState::playing);
    EXPECT_FALSE(slot->isVisible());
    store.setPlan(first->id(), PlaybackState::paused);
    EXPECT_TRUE(slot->isVisible());
    store.setShowsLibrarySettings(true);
    EXPECT_FALSE(slot->isVisible());
    store.setShowsLibrarySettings(false);
    store.setShowsLibraryImporter(true);
    EXPECT_FALSE(slot->isVisible());
}

// Back from a book opened in a lower row of a long shelf, the shelf shows its heading again.
TEST_F(LibraryViewTest, BackFromABookTheShelfShowsItsHeading)
{
    for (int book = 0; book < 30; ++book)
        store.addBook(QStringLiteral("Book %1").arg(book), QStringLiteral("book%1.pdf").arg(book));
    auto* reader = new QLabel(QStringLiteral("reader"));
    view->setReaderView(reader);
    auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("libraryShelf"));
    auto* title = view->findChild<QLabel*>(QStringLiteral("libraryTitle"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(title, nullptr);
    QTest::qWait(50);
    // The listener scrolls down to a book in a lower row and opens it.
    DocumentRecord* lower = store.documents().at(12);
    scroll->ensureVisible(0, grid().mapTo(scroll->widget(), cardCentre(*lower)).y(), 0, 200);
    ASSERT_GT(scroll->verticalScrollBar()->value(), title->height()) << "the heading is scrolled away";
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, cardCentre(*lower));
    store.setShowsReader(true);
    store.setActiveDocument(lower);
    store.setPlan(lower->id(), PlaybackState::paused);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->isVisible(); }));
    view->handleCommand(LibraryScreenState::showLibraryCommand);
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->isVisible(); }));
    EXPECT_EQ(title->visibleRegion().boundingRect(), title->rect()) << "the whole heading is in view";
}

} // namespace
} // namespace lumavoce
