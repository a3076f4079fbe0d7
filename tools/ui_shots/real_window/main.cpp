// ui-shots-real: the application as the program entry builds it, in a real X window under a
// window manager, driven through the desktop (xdotool clicks and keys), checked on the X server's
// own pixels and windows, with a PNG of each screen it looks at.
//
//   ui-shots-real --out FOLDER --book EPUB --broken FILE [--broken-epub EPUB]
//
// Run it through real_window_run.py, which starts Xvfb, openbox and a private session bus and
// gives it a private data folder. Three launches on one data folder: the first imports the book
// and the broken files (the second failure replacing the first's report); the second starts
// with the failed imports' notice due, then opens settings (its tabs' texts, Escape and Ctrl+W),
// switches the scheme live and opens the book, its contents, the playback bar's menus and
// slider, and its find panel (Return in the field opening nothing); the third starts in the dark
// scheme and switches live to light. Every text and control measured must reach 4.5:1. Exits 1 when a
// check fails.

#include "real_window_check.h"
#include "real_window_run.h"
#include "real_window_screens.h"

#include "app/desktop_application.h"
#include "app/library_window.h"
#include "app/settings_window.h"
#include "app/store_commands.h"
#include "library/store/app_store.h"
#include "views/library/desktop_library_view.h"
#include "views/library/library_grid_model.h"
#include "views/library/library_grid_view.h"
#include "views/library/library_shelf.h"
#include "views/library/library_sidebar.h"
#include "views/reader/desktop_find_panel.h"
#include "views/reader/desktop_reader_screen.h"
#include "views/settings/desktop_settings_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace lumavoce;
using namespace lumavoce::realwindow;

namespace {

// Launches the application three times in one process, each in its own scope, and checks what the
// desktop shows after clicks and keys. One Run goes through all the steps and collects failures,
// which decide the exit code. The launches depend on each other through the data folder: the first
// leaves the book and the failed imports, the second expects their notice and ends with the dark
// scheme chosen, the third expects both. Steps wait for a condition with a time limit, then let
// the screen settle before a picture or a click that needs final positions.
std::unique_ptr<DesktopApplication> launch(AppStoreCommands& commands)
{
    DesktopApplicationOptions options;
    options.opensAtLaunch = true;
    options.appliesApplicationLook = true;
    auto application = std::make_unique<DesktopApplication>(std::move(options), commands);
    application->showLibraryWindow();
    return application;
}

// Stricter than isVisible(), which is already true before the window system shows anything. The
// handle is null until a native window exists, so it is tested before isExposed().
bool exposed(const QWidget& window)
{
    return window.isVisible() && window.windowHandle() != nullptr && window.windowHandle()->isExposed();
}

// In global coordinates, as click() expects; take it only once the window has its final place.
QPoint centreOf(const QWidget& widget)
{
    return widget.mapToGlobal(widget.rect().center());
}

// Null when the window holds no such view.
DesktopLibraryView* libraryView(DesktopApplication& application)
{
    return application.libraryWindow().findChild<DesktopLibraryView*>();
}

// The condition never comes true, so the full 400 milliseconds pass and the result means nothing.
void settleScreen()
{
    // Long enough for the window manager and the X server to draw what was asked.
    waitFor([] { return false; }, 400);
}

// The sidebar's category rows, each sampled where its label is.
void checkSidebar(Run& run, DesktopLibraryView& view, const QString& when)
{
    QListWidget& list = view.sidebar().list();
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        // Hidden rows and rows without text have no label to measure; the selected row is left out
        // as well.
        if (item->isHidden() || item->text().isEmpty() || item->isSelected())
            continue;
        // The label only: the row's symbol is drawn in the accent colour.
        const QRect area = list.visualItemRect(item);
        // With icons 16 wide the sampled area starts 28 from the row's left edge.
        const int textStart = list.iconSize().width() + 12;
        // Only the left edge moves. The rectangle is in viewport coordinates, so the viewport is
        // the widget to sample.
        run.contrast(list.viewport(), when + QStringLiteral(" sidebar \"") + item->text() + QStringLiteral("\""),
                     area.adjusted(textStart, 0, 0, 0));
    }
}

// A missing reader counts as one failure and ends the check, so the rest can use the screen
// without asking again.
void checkReader(Run& run, DesktopApplication& application, const QString& when)
{
    auto* reader = application.libraryWindow().findChild<DesktopReaderScreen*>();
    if (reader == nullptr) {
        run.check(false, when + QStringLiteral(" reader: none"));
        return;
    }
    run.contrast(reader->titleLabel(), when + QStringLiteral(" reader title"));
    run.contrast(reader->textSizeLabel(), when + QStringLiteral(" reader text size"));
    run.contrast(reader->largerButton(), when + QStringLiteral(" reader larger-text button"));
    QWidget& window = application.libraryWindow();
    // The speed and sleep buttons are looked up in the whole main window by object name, not
    // through the reader; renaming them there breaks these checks.
    run.contrast(window.findChild<QToolButton*>(QStringLiteral("playbackSpeed")),
                 when + QStringLiteral(" speed button"));
    run.contrast(window.findChild<QToolButton*>(QStringLiteral("sleepTimer")), when + QStringLiteral(" sleep button"));
}

// Goes the user's way: the Settings button, then the theme button. It leaves Settings open, so
// callers close it when it would cover what they look at next. A failure is recorded and returns
// early, which is why callers test whether Settings is exposed before using it.
void setSchemeThroughSettings(Run& run, DesktopApplication& application, AppAppearance appearance)
{
    QWidget& main = application.libraryWindow();
    auto* settingsButton = main.findChild<QToolButton*>(QStringLiteral("openSettings"));
    // A missing button and a failed click end the same way; the null test comes first because
    // centreOf needs the widget.
    if (settingsButton == nullptr || !click(centreOf(*settingsButton))) {
        run.check(false, QStringLiteral("the Settings button can be clicked"));
        return;
    }
    SettingsWindow& settings = application.settingsWindow();
    // Holds at once when Settings was open already, as in the second launch's change from light to
    // dark.
    run.check(waitFor([&] { return exposed(settings); }, 10000), QStringLiteral("Settings opens on a click"));
    auto* screen = settings.findChild<DesktopSettingsView*>();
    QAbstractButton* theme = screen != nullptr ? screen->themeButton(appearance) : nullptr;
    if (theme == nullptr) {
        run.check(false, QStringLiteral("the theme buttons exist"));
        return;
    }
    // The window manager may still be placing the window; a centre taken too early would send the
    // click beside the button.
    settleScreen();
    click(centreOf(*theme));
    const bool dark = appearance == AppAppearance::dark;
    // Asking for the scheme already in force passes immediately, as with the second launch's first
    // call for light.
    run.check(waitFor([&] { return application.isDark() == dark; }, 5000),
              QStringLiteral("a click on the theme switches the scheme live"));
    settleScreen();
}

} // namespace

// Returns 0 when every check holds, 1 when one fails or a run cannot go on, and 2 when the
// platform is not X.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Qt forms its per-application standard paths from this name, so it is set before the first
    // launch.
    QApplication::setApplicationName(QStringLiteral("Lumavoce"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumavoce"));
    QCommandLineParser parser;
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the PNGs."),
                                       QStringLiteral("folder"));
    const QCommandLineOption bookOption(QStringLiteral("book"), QStringLiteral("An EPUB to import."),
                                        QStringLiteral("file"));
    const QCommandLineOption brokenOption(QStringLiteral("broken"), QStringLiteral("A file that cannot be imported."),
                                          QStringLiteral("file"));
    // Optional: without it the steps for a second failure are left out, and the attention panel is
    // checked for the first file only.
    const QCommandLineOption brokenEPUBOption(QStringLiteral("broken-epub"),
                                              QStringLiteral("An EPUB whose \"mimetype\" entry is not first."),
                                              QStringLiteral("file"));
    parser.addOptions({outOption, bookOption, brokenOption, brokenEPUBOption});
    // Ends the program itself on an option it does not know.
    parser.process(application);
    // The platform is known only once the QApplication exists. Window ids, stacking order and
    // properties are read from the X server below, so no other platform will do.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        std::fprintf(stderr, "ui-shots-real: needs an X display (QT_QPA_PLATFORM=xcb)\n");
        return 2;
    }
    Run run;
    // Made absolute so the closing line prints a full path.
    run.outDir = QDir(parser.value(outOption)).absolutePath();
    QDir().mkpath(run.outDir);
    const QString book = parser.value(bookOption);
    const QString broken = parser.value(brokenOption);
    // The reports are searched for the file's name, not its path.
    const QString brokenName = QFileInfo(broken).fileName();
    const QString brokenEPUB = parser.value(brokenEPUBOption);
    const QString brokenEPUBName = QFileInfo(brokenEPUB).fileName();
    // Declared outside the launches because each application is given a reference to it; it must
    // outlive all three.
    AppStoreCommands commands;
    QScreen* screen = QGuiApplication::primaryScreen();

    // First launch: the book is added, the broken file fails and says so, by name.
    {
        // Destroyed at the end of this scope, so the first application is gone before the next one
        // starts on the same data.
        auto app = launch(commands);
        QWidget& main = app->libraryWindow();
        // Exposure and the store are waited for together, since the steps below need both.
        run.check(waitFor([&] { return exposed(main) && app->session().store() != nullptr; }, 15000),
                  QStringLiteral("the library window is shown"));
        AppStore* store = app->session().store();
        // Nothing further can run without a store, so the program ends here without the closing
        // summary.
        if (store == nullptr)
            return 1;
        // Fixes the scheme, so the pictures named "light" do not depend on what the desktop or an
        // earlier setting prefers.
        store->setAppearance(AppAppearance::light);
        app->openFiles({book});
        // Both halves count: before the import starts nothing is importing yet, and a listed book
        // may still be in work. The broken file is opened only after this.
        run.check(waitFor([&] { return !store->documents().isEmpty() && !store->isImporting(); }, 60000),
                  QStringLiteral("the book is imported"));
        app->openFiles({broken});
        DesktopLibraryView* view = libraryView(*app);
        run.check(waitFor([&] { return view->messageAlert() != nullptr && view->messageAlert()->isVisible(); }, 30000),
                  QStringLiteral("the failed import is reported"));
        // A guarded pointer, because the second failure may bring a new box; if the old one is
        // deleted, this turns null instead of dangling.
        if (QPointer<QMessageBox> alert = view->messageAlert()) {
            settleScreen();
            run.shot(QStringLiteral("import-failed-light"));
            // Zero-width spaces may stand in the name as places to wrap. They are taken out first,
            // or a name split by one would not be found.
            run.check(alert->text().remove(QChar(0x200B)).contains(brokenName),
                      QStringLiteral("the report names the file"));
            run.check(alert->frameGeometry().width() <= screen->availableGeometry().width(),
                      QStringLiteral("the report fits the screen"));
            // A second failure (an EPUB whose "mimetype" entry is not first) while the report is
            // open: the report of both, longer, must wrap whole inside the box.
            if (!brokenEPUB.isEmpty()) {
                app->openFiles({brokenEPUB});
                // The report of both failures (the box may be shown anew or keep its place).
                const auto both = [&] {
                    // Looked up afresh on each poll, since the box may have been replaced in the
                    // meantime.
                    QMessageBox* shown = view->messageAlert();
                    // The names may stand in the summary or in the list below it, so the two texts
                    // are joined before the search.
                    const QString text = shown != nullptr
                        ? QString(shown->text() + u'\n' + shown->informativeText()).remove(QChar(0x200B))
                        : QString();
                    // The first report, still open, names only one file and therefore does not
                    // pass.
                    return shown != nullptr && shown->isVisible() && text.contains(brokenEPUBName)
                        && text.contains(brokenName);
                };
                run.check(waitFor(both, 30000), QStringLiteral("the second failure's report names both files"));
                settleScreen();
                // The box may be another one now, so the pointer is taken again before its labels
                // are measured.
                alert = view->messageAlert();
                if (alert == nullptr)
                    return 1;
                // The summary and, below it, the list of the failed files.
                for (const QString& name :
                     {QStringLiteral("qt_msgbox_label"), QStringLiteral("qt_msgbox_informativelabel")}) {
                    // These are the object names QMessageBox gives its own labels.
                    auto* label = alert->findChild<QLabel*>(name);
                    // The label must be at least as tall as its text needs at its present width:
                    // 60 pixels for a text that wraps to 80 would cut off lines and fail. The box
                    // must still fit the screen's width.
                    run.check(label != nullptr && label->isVisible()
                                  && label->height() >= label->heightForWidth(label->width())
                                  && alert->frameGeometry().width() <= screen->availableGeometry().width(),
                              QStringLiteral("every line of the report of both failures is shown: %1 (%2 px of %3)")
                                  .arg(name)
                                  .arg(label != nullptr ? label->height() : 0)
                                  .arg(label != nullptr ? label->heightForWidth(label->width()) : 0));
                }
                run.shot(QStringLiteral("import-failed-both-light"));
            }
            pressKeys(QStringLiteral("Return"));
            // Waits for the store to drop the message, not merely for the box to disappear.
            run.check(waitFor([&] { return !store->message(); }, 5000), QStringLiteral("Return closes the report"));
        }
        // The panel is separate from the report and must still name the files after the report is
        // closed.
        const QString attention = view->shelf().failedImportList().text().remove(QChar(0x200B));
        run.check(attention.contains(brokenName) && (brokenEPUB.isEmpty() || attention.contains(brokenEPUBName)),
                  QStringLiteral("the shelf's attention panel names every failed file"));
        settleScreen();
        run.shot(QStringLiteral("library-light"));
    }

    // Second launch: the failed import's notice is due.
    {
        auto app = launch(commands);
        QWidget& main = app->libraryWindow();
        DesktopLibraryView* view = libraryView(*app);
        // Exposed rather than just visible, because the checks below use the notice's native
        // window.
        const bool noticeShown = waitFor(
            [&] { return view != nullptr && view->messageAlert() != nullptr && exposed(*view->messageAlert()); },
            15000);
        run.check(noticeShown, QStringLiteral("the launch notice is shown"));
        if (noticeShown) {
            QMessageBox* notice = view->messageAlert();
            run.check(exposed(main), QStringLiteral("the main window was on screen before the notice"));
            run.check(notice->windowHandle()->transientParent() == main.windowHandle(),
                      QStringLiteral("the notice is transient for the main window"));
            // The list runs from bottom to top, so a higher index is nearer the user: main at 2
            // and notice at 3 passes. A window missing from the list gives -1, which fails for
            // either of them.
            const auto above = [&] {
                const QList<quint64> order = stackingOrder();
                const qsizetype mainAt = order.indexOf(quint64(main.winId()));
                const qsizetype noticeAt = order.indexOf(quint64(notice->winId()));
                return mainAt >= 0 && noticeAt > mainAt;
            };
            const auto focused = [&] { return QGuiApplication::focusWindow() == notice->windowHandle(); };
            // The window manager raises and focuses in its own time, so both are polled together.
            run.check(waitFor([&] { return above() && focused(); }, 5000),
                      QStringLiteral("the notice is above the main window and focused"));
            // The rule is that the notice's centre falls within the main window's frame; an exact
            // match of centres is not asked for.
            run.check(main.frameGeometry().contains(notice->frameGeometry().center()),
                      QStringLiteral("the notice is centred over the main window"));
            settleScreen();
            run.shot(QStringLiteral("launch-notice-light"));
            // A click on the main window keeps the notice in front, where the user sees it.
            click(main.mapToGlobal(QPoint(60, main.height() - 60)));
            run.check(waitFor([&] { return above() && focused(); }, 5000),
                      QStringLiteral("after a click on the main window the notice is still above and focused"));
            pressKeys(QStringLiteral("Return"));
            // The box is looked up again each time, since closing may delete it; gone and hidden
            // both count as closed.
            run.check(
                waitFor([&] { return view->messageAlert() == nullptr || !view->messageAlert()->isVisible(); }, 5000),
                QStringLiteral("Return closes the notice"));
        }

        // The main window takes clicks: Settings opens, inside the screen, over the main window.
        setSchemeThroughSettings(run, *app, AppAppearance::light);
        SettingsWindow& settings = app->settingsWindow();
        // If Settings did not open, that failure is already recorded and its geometry would mean
        // nothing.
        if (exposed(settings)) {
            const QRect available = settings.screen()->availableGeometry();
            // frameGeometry includes the title bar and borders, so these must lie on the screen
            // too.
            run.check(available.contains(settings.frameGeometry()),
                      QStringLiteral("the settings window lies inside the screen (%1,%2 %3x%4)")
                          .arg(settings.frameGeometry().x())
                          .arg(settings.frameGeometry().y())
                          .arg(settings.frameGeometry().width())
                          .arg(settings.frameGeometry().height()));
            run.check(settings.windowHandle()->transientParent() == main.windowHandle(),
                      QStringLiteral("the settings window is transient for the main window"));
            // What the window manager reads: the X property, not only Qt's record of it.
            const QString transientFor = windowProperty(settings.winId(), QStringLiteral("WM_TRANSIENT_FOR"));
            // The property gives the window id in hexadecimal, so the main window's id is written
            // the same way: 4194311 becomes 0x400007.
            run.check(transientFor.contains(QStringLiteral("0x") + QString::number(main.winId(), 16)),
                      QStringLiteral("the settings window's WM_TRANSIENT_FOR names the main window: ")
                          + transientFor.simplified());
            const QString actions = windowProperty(settings.winId(), QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
            // An empty property fails on purpose: it would otherwise pass for a list without
            // maximising when in truth nothing was read.
            run.check(!(settings.windowFlags() & Qt::WindowMaximizeButtonHint) && !actions.isEmpty()
                          && !actions.contains(QStringLiteral("MAXIMIZE")),
                      QStringLiteral("the window manager offers no maximising of the settings window: ")
                          + actions.simplified());
            const QPoint offset = settings.frameGeometry().center() - main.frameGeometry().center();
            // The distance is the sum of both offsets: 30 across and 40 down make 70 and pass, 50
            // and 40 make 90 and fail. When the main window reaches beyond the usable screen,
            // centring over it may conflict with staying inside, so the distance is not held
            // against it.
            run.check(offset.manhattanLength() < 80 || !available.contains(main.frameGeometry()),
                      QStringLiteral("the settings window is centred over the main window"));
            run.shot(QStringLiteral("settings-light"));
            checkSettingsTexts(run, settings, QStringLiteral("light (launch)"), QStringLiteral("light"));
        }
        // Settings is still open from the light checks, so this switch has to recolour a window
        // already drawn.
        setSchemeThroughSettings(run, *app, AppAppearance::dark);
        if (exposed(settings)) {
            auto* restore = settings.findChild<QPushButton*>(QStringLiteral("restoreIncludedBooks"));
            run.contrast(restore, QStringLiteral("dark (live) settings push button"));
            run.shot(QStringLiteral("settings-dark-live"));
            checkSettingsTexts(run, settings, QStringLiteral("dark (live)"), QStringLiteral("dark-live"));
            // Closed first, so the key checks begin without the window open.
            settings.close();
            checkSettingsKeys(run, *app);
        }

        // The book in the reader, dark after the live switch.
        AppStore* store = app->session().store();
        // The imported English story (the included books are in other languages too).
        DocumentRecord* record = nullptr;
        // The first book is the fallback and a title with "ferry" replaces it; among several such
        // titles the last wins. Without a store the list is empty and the record stays null.
        for (DocumentRecord* candidate : store != nullptr ? store->documents() : QList<DocumentRecord*>())
            if (record == nullptr || candidate->displayName().contains(QStringLiteral("ferry"), Qt::CaseInsensitive))
                record = candidate;
        if (view != nullptr && record != nullptr) {
            // Gives the desktop time to redraw what Settings covered before the main window's
            // pixels are sampled.
            settleScreen();
            checkSidebar(run, *view, QStringLiteral("dark (live)"));
            run.contrast(view->shelf().findChild<QComboBox*>(QStringLiteral("librarySort")),
                         QStringLiteral("dark (live) sort picker"));
            run.contrast(view->shelf().findChild<QLabel*>(QStringLiteral("libraryBookCount")),
                         QStringLiteral("dark (live) book count"));
            run.shot(QStringLiteral("library-dark-live"));
            LibraryGridView& grid = view->shelf().grid();
            // The row is found by the book's id, so the sort order does not matter. Nothing
            // scrolls to it: the card must already be in view for the click to land.
            const QRect card = grid.visualRect(grid.model()->index(view->shelf().gridModel().rowOf(record->id()), 0));
            click(grid.viewport()->mapToGlobal(card.center()));
            // The reader may show before the book is prepared, so the presentation is waited for
            // as well, for up to a minute.
            run.check(waitFor([&] { return store->showsReader() && store->readerPresentation() != nullptr; }, 60000),
                      QStringLiteral("a click on the book opens it in the reader"));
            settleScreen();
            checkReader(run, *app, QStringLiteral("dark (live)"));
            run.shot(QStringLiteral("reader-dark-live"));
            if (auto* reader = main.findChild<DesktopReaderScreen*>()) {
                checkContents(run, *reader, QStringLiteral("dark (live)"), QStringLiteral("dark-live"));
                checkPlaybackMenus(run, main, QStringLiteral("dark (live)"), QStringLiteral("dark-live"));
                // Done only in this first dark pass; the light pass repeats the contents and menus
                // but not the slider.
                checkPositionSlider(run, main, store->player());
            }

            // Switches with the book open, so the reader and its bar must take new colours in
            // place.
            setSchemeThroughSettings(run, *app, AppAppearance::light);
            // An open Settings window would cover the reader in the pictures and samples that
            // follow.
            settings.close();
            settleScreen();
            checkReader(run, *app, QStringLiteral("light (live)"));
            checkSidebar(run, *view, QStringLiteral("light (live)"));
            run.shot(QStringLiteral("reader-light-live"));
            if (auto* reader = main.findChild<DesktopReaderScreen*>()) {
                checkContents(run, *reader, QStringLiteral("light (live)"), QStringLiteral("light-live"));
                checkPlaybackMenus(run, main, QStringLiteral("light (live)"), QStringLiteral("light-live"));
            }
            // Back to dark for two reasons: nothing of the light scheme may linger in the reader,
            // and the third launch expects to start dark from this choice.
            setSchemeThroughSettings(run, *app, AppAppearance::dark);
            settings.close();
            settleScreen();
            checkReader(run, *app, QStringLiteral("dark (live, back)"));

            // Find: the magnifier puts the keyboard in the field; no count before a search.
            auto* reader = main.findChild<DesktopReaderScreen*>();
            auto* magnifier = main.findChild<QToolButton*>(QStringLiteral("readerFind"));
            if (reader != nullptr && magnifier != nullptr) {
                click(centreOf(*magnifier));
                // Typing below goes to whatever has the keyboard, so the field must hold the focus
                // first.
                run.check(waitFor([&] { return QApplication::focusWidget() == reader->findField(); }, 5000),
                          QStringLiteral("the find field has the focus after the magnifier click"));
                run.check(!reader->findPanel()->countLabel()->isVisible(), QStringLiteral("no count before a search"));
                typeText(QStringLiteral("the"));
                // Results arrive after the typing, so they are polled; the count is checked only
                // once there are matches.
                run.check(waitFor([&] { return !reader->state().results.matches.isEmpty(); }, 10000),
                          QStringLiteral("typing into the field finds"));
                run.check(reader->findPanel()->countLabel()->isVisible(), QStringLiteral("the count shows"));
                settleScreen();
                run.shot(QStringLiteral("reader-find-dark"));
                // Runs before a result is chosen, so that the mark waited for below can come from
                // the click on the list.
                checkFindReturn(run, *reader);
                // Choosing a result: the panel stays, the match is marked where the page goes.
                QListView* results = reader->findPanel()->resultList();
                // Takes the second result, or the only one: five rows give index 1, one row gives
                // 0.
                const QModelIndex second = results->model()->index(std::min(1, results->model()->rowCount() - 1), 0);
                click(results->viewport()->mapToGlobal(results->visualRect(second).center()));
                // The mark is set some time after the click, once the result has been taken up,
                // hence the wait.
                run.check(waitFor([&] { return reader->state().found.has_value(); }, 5000),
                          QStringLiteral("the chosen result is marked in the text"));
                run.check(reader->state().showSearch, QStringLiteral("the find panel stays after a result is chosen"));
                settleScreen();
                run.shot(QStringLiteral("reader-find-result-dark"));
            }
            checkReturnToLibrary(run, main, QStringLiteral("dark"));
        }
    }

    // Third launch: in the dark scheme from the start.
    {
        auto app = launch(commands);
        QWidget& main = app->libraryWindow();
        run.check(waitFor([&] { return exposed(main); }, 15000), QStringLiteral("the library window is shown"));
        // Nothing in this launch has set a scheme yet; dark can only come from what the second
        // launch left.
        run.check(app->isDark(), QStringLiteral("the launch is dark"));
        DesktopLibraryView* view = libraryView(*app);
        // The failed imports still wait: their notice comes again.
        const bool noticeShown = waitFor(
            [&] { return view != nullptr && view->messageAlert() != nullptr && exposed(*view->messageAlert()); },
            15000);
        run.check(noticeShown, QStringLiteral("the launch notice is shown again"));
        if (noticeShown) {
            settleScreen();
            run.shot(QStringLiteral("launch-notice-dark"));
            pressKeys(QStringLiteral("Return"));
            // The result is not used: closing by Return was checked in the second launch, and here
            // the notice only has to be out of the way of the pictures.
            waitFor([&] { return view->messageAlert() == nullptr || !view->messageAlert()->isVisible(); }, 5000);
        }
        settleScreen();
        if (view != nullptr) {
            checkSidebar(run, *view, QStringLiteral("dark (launch)"));
            run.contrast(view->shelf().findChild<QComboBox*>(QStringLiteral("librarySort")),
                         QStringLiteral("dark (launch) sort picker"));
            run.contrast(view->shelf().findChild<QLabel*>(QStringLiteral("libraryBookCount")),
                         QStringLiteral("dark (launch) book count"));
        }
        run.shot(QStringLiteral("library-dark-launch"));

        // Settings dark from the start, then a live switch to light: nothing keeps the dark
        // scheme's inks.
        app->showSettingsWindow();
        SettingsWindow& settings = app->settingsWindow();
        if (waitFor([&] { return exposed(settings); }, 10000))
            checkSettingsTexts(run, settings, QStringLiteral("dark (launch)"), QStringLiteral("dark-launch"));
        // Closed so that the next call opens it again by a click and then switches a window first
        // drawn in dark.
        settings.close();
        setSchemeThroughSettings(run, *app, AppAppearance::light);
        if (exposed(settings))
            checkSettingsTexts(run, settings, QStringLiteral("light (live, from dark)"), QStringLiteral("light-live"));
        settings.close();
        settleScreen();
        if (view != nullptr) {
            // The sidebar was first drawn dark in this launch, so a colour kept from then would
            // show up as poor contrast on the light ground.
            checkSidebar(run, *view, QStringLiteral("light (live, from dark)"));
            run.contrast(view->shelf().findChild<QLabel*>(QStringLiteral("libraryBookCount")),
                         QStringLiteral("light (live, from dark) book count"));
        }
        run.shot(QStringLiteral("library-light-live-from-dark"));
    }

    std::printf("ui-shots-real: %s, PNGs in %s\n", run.failures == 0 ? "every check holds" : "checks failed",
                qPrintable(run.outDir));
    // Failures add up over all three launches, so one early failure decides the result even when
    // everything after it holds.
    return run.failures == 0 ? 0 : 1;
}
