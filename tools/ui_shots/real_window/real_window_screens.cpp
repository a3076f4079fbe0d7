/*
 * Drives the running application with desktop clicks and keys and measures what then stands on the
 * screen. The usual course is to act, wait for the expected state, settle, and then measure
 * contrast and save a PNG, with the outcomes gathered in the Run passed in. Clicks and keys come
 * from another process, so nothing happens in the windows until waitFor or settle processes
 * events. The when text goes into the printed lines and the suffix into the file names, so that
 * one check can run several times in different states.
 */
#include "real_window_screens.h"

#include "real_window_check.h"
#include "real_window_run.h"

#include "app/desktop_application.h"
#include "app/settings_window.h"
#include "playback/continuous_player.h"
#include "views/reader/desktop_contents_panel.h"
#include "views/reader/desktop_find_panel.h"
#include "views/reader/desktop_reader_screen.h"
#include "views/settings/desktop_settings_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cmath>

namespace lumavoce::realwindow {

namespace {

// The condition never holds, so waitFor uses its full time and keeps processing events, which a
// plain sleep would not do.
void settle()
{
    // Long enough for the window manager and the X server to draw what was asked.
    waitFor([] { return false; }, 400);
}

// A widget counts as visible as soon as it is asked to show. Its native window must also be
// exposed before there is something on the screen to measure.
bool shown(const QWidget& window)
{
    return window.isVisible() && window.windowHandle() != nullptr && window.windowHandle()->isExposed();
}

QPoint centreOf(const QWidget& widget)
{
    return widget.mapToGlobal(widget.rect().center());
}

// The search covers all descendants of the parent. A name that is not found gives null, which
// Run::contrast reports as a failure.
void contrastOf(Run& run, const QWidget& parent, const QString& name, const QString& what)
{
    run.contrast(parent.findChild<QWidget*>(name), what);
}

// The indicator of a check box, with a margin of its background around it.
QRect indicatorArea(const QCheckBox& box)
{
    // The style needs the box's rectangle, state and layout direction to place the indicator. An
    // indicator of 16 by 16 comes back as 20 by 20.
    QStyleOptionButton option;
    option.initFrom(&box);
    return box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box).adjusted(-2, -2, 2, 2);
}

} // namespace

void checkSettingsTexts(Run& run, SettingsWindow& settings, const QString& when, const QString& suffix)
{
    auto* screen = settings.findChild<DesktopSettingsView*>();
    if (screen == nullptr) {
        run.check(false, when + QStringLiteral(" settings: no screen"));
        return;
    }
    QTabWidget& tabs = *screen->tabs();
    const QString prefix = when + QStringLiteral(" settings ");

    // The tab must be in front before its texts are measured, since widgets on a hidden page are
    // reported as not shown. settle then gives the new page time to reach the screen.
    tabs.setCurrentIndex(DesktopSettingsView::reading);
    settle();
    contrastOf(run, settings, QStringLiteral("libraryStorageNote"), prefix + QStringLiteral("storage footnote"));
    contrastOf(run, settings, QStringLiteral("bookCount"), prefix + QStringLiteral("book count"));
    // Only the indicator is sampled: over the whole check box the label's text could supply the
    // contrast and hide a faint edge.
    if (auto* follow = settings.findChild<QCheckBox*>(QStringLiteral("followToggle")))
        run.contrast(follow, prefix + QStringLiteral("follow box edge"), indicatorArea(*follow));
    run.shot(QStringLiteral("settings-reading-") + suffix);

    tabs.setCurrentIndex(DesktopSettingsView::languages);
    settle();
    contrastOf(run, settings, QStringLiteral("languagesTitle"), prefix + QStringLiteral("languages title"));
    auto* none = settings.findChild<QLabel*>(QStringLiteral("noLanguagePacks"));
    auto* note = settings.findChild<QLabel*>(QStringLiteral("languagePacksNote"));
    // One of the two labels is measured: the "none" label while it is visible, otherwise the note.
    // If the note is missing as well, the null pointer becomes a failed check.
    run.contrast(none != nullptr && none->isVisible() ? static_cast<QWidget*>(none) : note,
                 prefix + QStringLiteral("languages body"));
    run.shot(QStringLiteral("settings-languages-") + suffix);

    tabs.setCurrentIndex(DesktopSettingsView::about);
    settle();
    for (const char* name : {"aboutTagline", "aboutEdition", "versionText", "aboutSummary", "licensesLink"})
        contrastOf(run, settings, QLatin1String(name), prefix + QStringLiteral("about ") + QLatin1String(name));
    run.shot(QStringLiteral("settings-about-") + suffix);

    tabs.setCurrentIndex(DesktopSettingsView::updates);
    settle();
    for (const char* name : {"updatesPrivacy", "checkForUpdates"})
        contrastOf(run, settings, QLatin1String(name), prefix + QStringLiteral("updates ") + QLatin1String(name));
    run.shot(QStringLiteral("settings-updates-") + suffix);

    // Leaves the window on the reading tab, where this check began.
    tabs.setCurrentIndex(DesktopSettingsView::reading);
    settle();
}

void checkSettingsKeys(Run& run, DesktopApplication& application)
{
    SettingsWindow& settings = application.settingsWindow();
    // Each key closes the window, so it is shown afresh for the next one.
    for (const QString& keys : {QStringLiteral("Escape"), QStringLiteral("ctrl+w")}) {
        application.showSettingsWindow();
        // xdotool sends keys to whichever window has the focus, so the focus has to arrive before
        // the key is pressed.
        const bool focused =
            waitFor([&] { return shown(settings) && QGuiApplication::focusWindow() == settings.windowHandle(); }, 5000);
        run.check(focused, QStringLiteral("the settings window is shown and focused"));
        settle();
        pressKeys(keys);
        run.check(waitFor([&] { return !settings.isVisible(); }, 5000),
                  keys + QStringLiteral(" closes the settings window"));
    }
}

void checkPlaybackMenus(Run& run, QWidget& main, const QString& when, const QString& suffix)
{
    for (const char* name : {"playbackSpeed", "sleepTimer"}) {
        auto* button = main.findChild<QToolButton*>(QLatin1String(name));
        QMenu* menu = button != nullptr ? button->menu() : nullptr;
        // A missing or hidden button fails its own check, and the loop goes on to the other menu.
        if (menu == nullptr || !button->isVisible()) {
            run.check(false, when + QStringLiteral(" ") + QLatin1String(name) + QStringLiteral(" menu: not shown"));
            continue;
        }
        const QString what = when + QStringLiteral(" ") + QLatin1String(name) + QStringLiteral(" menu");
        // The button runs the menu in an event loop of its own: a timer polls from inside that
        // loop and checks once the menu is shown, then closes it.
        bool checked = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!menu->isVisible())
                return;
            // Stopped before settle, which processes events: a further timeout there would enter
            // this function again.
            poll.stop();
            settle();
            const QRect frame = main.frameGeometry();
            // The menu's whole frame must fit: one that sticks out by a single pixel fails.
            run.check(frame.contains(menu->frameGeometry()),
                      what
                          + QStringLiteral(" lies inside the main window (%1,%2 %3x%4)")
                                .arg(menu->frameGeometry().x())
                                .arg(menu->frameGeometry().y())
                                .arg(menu->frameGeometry().width())
                                .arg(menu->frameGeometry().height()));
            // Takes the first item that can be checked but is not, and leaves the loop after
            // measuring it.
            for (QAction* action : menu->actions()) {
                if (action->isChecked() || !action->isCheckable())
                    continue;
                const QRect item = menu->actionGeometry(action);
                // The box and the text are sampled apart, so that strong text cannot make up for a
                // faint box. In an item 200 pixels wide, columns 0 to 29 are the box part and 30
                // to 199 the text part.
                run.contrast(menu, what + QStringLiteral(" unchecked box"),
                             QRect(item.left(), item.top(), std::min(30, item.width()), item.height()));
                run.contrast(menu, what + QStringLiteral(" item text"), item.adjusted(30, 0, 0, 0));
                break;
            }
            run.shot(QLatin1String(name) == QLatin1String("playbackSpeed") ? QStringLiteral("speed-menu-") + suffix
                                                                           : QStringLiteral("sleep-menu-") + suffix);
            // Hiding the menu ends its event loop, so that control can return to the waitFor
            // below, which then finds checked set.
            menu->hide();
            checked = true;
        });
        poll.start();
        click(centreOf(*button));
        // The click is handled inside this wait, and the menu's loop runs nested in it. The
        // condition is tested before the time limit, so slow checks in the menu still count.
        run.check(waitFor([&] { return checked; }, 15000), what + QStringLiteral(" opens on a click"));
        // The timer's function refers to local variables. Stopping it here also covers a menu that
        // never opened.
        poll.stop();
        // A menu still open would take the next click for itself.
        waitFor([&] { return !menu->isVisible(); }, 5000);
        settle();
    }
}

void checkContents(Run& run, DesktopReaderScreen& reader, const QString& when, const QString& suffix)
{
    auto* button = reader.findChild<QToolButton*>(QStringLiteral("readerContents"));
    DesktopContentsPanel* panel = reader.contentsPanel();
    if (button == nullptr || panel == nullptr) {
        run.check(false, when + QStringLiteral(" contents: no button"));
        return;
    }
    click(centreOf(*button));
    // The rows are read and measured only after the panel is up and drawn.
    run.check(waitFor([&] { return panel->isVisible(); }, 5000), when + QStringLiteral(" contents open on a click"));
    settle();
    QListView* list = panel->list();
    const QList<int> current = panel->model().currentRows();
    // Measures the first row that is not current: with rows 0 and 1 current, that is row 2.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (current.contains(row))
            continue;
        // visualRect answers in viewport coordinates, so the viewport is the widget handed to
        // contrast. For a row covering columns 0 to 299 the sampled part is 255 to 298.
        const QRect item = list->visualRect(list->model()->index(row, 0));
        // The page number, at the row's right end.
        run.contrast(list->viewport(), when + QStringLiteral(" contents page number"),
                     QRect(item.right() - 44, item.top(), 44, item.height()));
        break;
    }
    run.contrast(panel->titleLabel(), when + QStringLiteral(" contents title"));
    run.shot(QStringLiteral("contents-") + suffix);
    pressKeys(QStringLiteral("Escape"));
    run.check(waitFor([&] { return !panel->isVisible(); }, 5000), when + QStringLiteral(" Escape closes the contents"));
}

void checkFindReturn(Run& run, DesktopReaderScreen& reader)
{
    DesktopFindPanel* panel = reader.findPanel();
    // A search with at least one match must have been made before this check is called.
    if (panel == nullptr || reader.state().results.matches.isEmpty()) {
        run.check(false, QStringLiteral("find keys: no results in the panel"));
        return;
    }
    // A copy, so that the list after each key can be compared with the one from before.
    const auto matches = reader.state().results.matches;
    reader.findField()->setFocus(Qt::OtherFocusReason);
    waitFor([&] { return QApplication::focusWidget() == reader.findField(); }, 2000);
    for (const QString& keys : {QStringLiteral("Return"), QStringLiteral("shift+Return")}) {
        pressKeys(keys);
        // The check is that nothing happens, so there is no state to wait for, only a fixed time
        // in which a wrong reaction could show.
        settle();
        run.check(!reader.state().found.has_value() && !reader.state().searching
                      && reader.state().results.matches == matches && reader.state().showSearch,
                  keys + QStringLiteral(" in the find field opens nothing and keeps the results"));
    }
    run.check(QApplication::focusWidget() == reader.findField(),
              QStringLiteral("the keyboard stays in the find field"));
    run.check(panel->resultList()->isVisible(), QStringLiteral("the results stay listed"));
    // The name is fixed, so a second call with the same output folder writes over this picture.
    run.shot(QStringLiteral("reader-find-results-kept-dark"));
    run.contrast(panel->countLabel(), QStringLiteral("dark find count"));
}

void checkReturnToLibrary(Run& run, QWidget& main, const QString& suffix)
{
    auto* button = main.findChild<QToolButton*>(QStringLiteral("showLibrary"));
    auto* title = main.findChild<QLabel*>(QStringLiteral("libraryTitle"));
    if (button == nullptr || title == nullptr) {
        run.check(false, QStringLiteral("return to the library: no Library button"));
        return;
    }
    click(centreOf(*button));
    run.check(waitFor([&] { return title->isVisible(); }, 5000), QStringLiteral("the Library button shows the shelf"));
    settle();
    // isVisible stays true for a heading that is scrolled partly out of sight, so the unclipped
    // part is compared with the full size. A heading 30 pixels high with 10 of them cut off fails.
    run.check(title->visibleRegion().boundingRect() == title->rect(),
              QStringLiteral("back from the book the shelf shows its \"Library\" heading whole"));
    run.shot(QStringLiteral("library-returned-") + suffix);
}

void checkPositionSlider(Run& run, QWidget& main, const ContinuousPlayer& player)
{
    auto* slider = main.findChild<QSlider*>(QStringLiteral("readingPosition"));
    // The duration must be above zero because the position is divided by it below.
    if (slider == nullptr || !slider->isVisible() || player.duration() <= 0) {
        run.check(false, QStringLiteral("position slider: not shown"));
        return;
    }
    // The spot 60 % along the groove, at the slider's middle height.
    const QPoint spot = slider->mapToGlobal(QPoint(slider->width() * 6 / 10, slider->height() / 2));
    click(spot);
    const double share = 0.6;
    // The margin of 0.06 leaves room for the slider's ends and for playback that runs on
    // meanwhile. With 200 s in all, the target is 120 s and positions between 108 and 132 s pass.
    const bool moved = waitFor([&] { return std::abs(player.elapsed() / player.duration() - share) < 0.06; }, 5000);
    // The position is read again for the message, so a failure shows where the player stood after
    // the wait.
    run.check(moved,
              QStringLiteral("a click on the position slider goes to the clicked spot (%1 of %2 s)")
                  .arg(player.elapsed(), 0, 'f', 1)
                  .arg(player.duration(), 0, 'f', 1));
}

} // namespace lumavoce::realwindow
