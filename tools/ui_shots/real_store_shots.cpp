// The whole window on the real store, as a user sees it after importing two books: the library
// with the playback bar; the reader mid-book with the spoken line's band and marker, a highlight,
// the speech banner (the built-in voice failed, the system voice reads) and "Return to audio";
// the same reader with find results and with the contents popup; and the Settings window on the
// same store, tab by tab. The store lives in a scratch folder, the player reads with scripted
// voices in virtual time.

#include "shot_registry.h"

#include "app/desktop_menus.h"
#include "app/desktop_session.h"
#include "app/library_window.h"
#include "services/notifications/desktop_notifications.h"
#include "app/settings_window.h"
#include "app/store_commands.h"
#include "library/store/app_store.h"
#include "library/store/recording_store_services.h"
#include "support/pdf/pdf_test_writer.h"
#include "support/views/built_fixture_book.h"
#include "views/library/desktop_library_view.h"
#include "views/library/library_screen_state.h"
#include "views/reader/desktop_reader_screen.h"
#include "views/settings/desktop_settings_view.h"
#include "views/toolkit/view_clock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTextCursor>
#include <QThread>

namespace lumavoce::shots {

namespace {

const QString epubTitle = QStringLiteral("The Lighthouse Keeper");

StoreCommands& shotCommands()
{
    static AppStoreCommands commands;
    return commands;
}

// The views' clock of every window here: nothing moves it, so no countdown runs out.
ManualViewClock& shotViewClock()
{
    static ManualViewClock clock;
    return clock;
}

bool spin(const std::function<bool()>& done, int limitMilliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMilliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QByteArray harbourPDF()
{
    testing::PDFTestDocument document;
    for (int page = 0; page < 3; ++page) {
        std::vector<QString> lines;
        for (int line = 0; line < 4; ++line)
            lines.push_back(QStringLiteral("Boats came home to the harbour at dusk, one light after another."));
        document.pages.push_back(testing::pageWithLines(lines));
    }
    document.language = QByteArray("(en-GB)");
    document.author = QStringLiteral("Ivo Brandt");
    return document.build();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A session on a fresh store folder with the two books imported.
struct RealStore {
    std::shared_ptr<ServiceRecord> record = std::make_shared<ServiceRecord>();
    DesktopSession* session = nullptr;

    AppStore& store() const { return *session->store(); }
};

RealStore openRealStore(const ShotEnvironment& environment, const QString& name)
{
    static int opened = 0;
    const QString folder = environment.scratchDir + QStringLiteral("/real-%1-%2").arg(name).arg(opened++);
    QDir().mkpath(folder + QStringLiteral("/books"));
    RealStore real;
    real.record->dataFolder = folder + QStringLiteral("/data");
    real.record->hasEnglishEngine = true;
    QDir().mkpath(real.record->dataFolder);
    const std::shared_ptr<ServiceRecord> record = real.record;
    real.session = new DesktopSession(
        [record]() -> Result<std::unique_ptr<AppStore>, AppStoreOpenError> {
            AppStoreOptions options;
            options.root = record->dataFolder;
            options.deliversIncludedBooks = false;
            return AppStore::open(std::make_unique<RecordingStoreServices>(record), std::move(options));
        },
        DesktopSession::defaultUpdates(), shotCommands(), true);
    if (!real.session->store())
        return real;
    AppStore& store = real.store();
    store.setAppearance(environment.isDark() ? AppAppearance::dark : AppAppearance::light);
    const QString epub = folder + QStringLiteral("/books/The Lighthouse Keeper.epub");
    const QString pdf = folder + QStringLiteral("/books/Harbour Notes.pdf");
    writeFile(epub, testing::fixtureBookEPUB(60));
    writeFile(pdf, harbourPDF());
    store.imports().importFiles({QUrl::fromLocalFile(epub), QUrl::fromLocalFile(pdf)});
    spin([&] {
        return !store.isImporting() && !store.operation().isValid() && store.imports().bookkeeping().stagingCount() == 0
            && store.documents().size() == 2;
    });
    return real;
}

DocumentRecord* bookNamed(AppStore& store, const QString& title)
{
    for (DocumentRecord* record : store.documents())
        if (record->displayName() == title)
            return record;
    return nullptr;
}

// Plays virtual seconds of the book.
void playFor(const RealStore& real, double seconds)
{
    for (double done = 0; done < seconds; done += 0.25) {
        real.record->clock->advance(0.25);
        for (int round = 0; round < 5; ++round)
            VirtualClock::settle();
        QApplication::processEvents();
    }
}

enum class ReaderState { library, reading, find, contents };

std::unique_ptr<QWidget> realWindow(const ShotEnvironment& environment, ReaderState state)
{
    RealStore real = openRealStore(environment, QStringLiteral("window"));
    auto* hub = new DesktopNotifications();
    auto window = std::make_unique<LibraryWindow>(
        *real.session, *hub, [] {}, &shotViewClock());
    window->setDark(environment.isDark());
    new DesktopMenus(*window, *real.session, *hub, [] {});
    real.session->setParent(window.get());
    hub->setParent(window.get());
    if (!real.session->store())
        return window;
    AppStore& store = real.store();
    DocumentRecord* book = bookNamed(store, epubTitle);
    if (book == nullptr)
        return window;
    // The book open a few chapters in, as a double click on its card opens it.
    store.reading().preparePlayback(book, false);
    spin([&] { return !store.operation().isValid() && store.readerPresentation() && store.player().plan(); });
    for (const auto& engine : real.record->engines)
        if (engine->identifier().startsWith(QLatin1String("kokoro")))
            engine->prepareFailure = EngineError(ScriptedEngineFailure{SpeechFailureReason::assetsUnavailable});
    store.player().jumpToSegment(38);
    if (auto* library = window->findChild<DesktopLibraryView*>())
        library->state().listen(*book);
    // The built-in voice fails to prepare, so the system voice reads with a notice.
    playFor(real, 6);
    if (state == ReaderState::library) {
        store.reading().togglePlayback();
        store.setShowsReader(false);
        return window;
    }
    return window;
}

// The reader's touches once the window is on the screen: a highlight in the spoken block's
// neighbour, following let go ("Return to audio"), and the find or contents panel.
void prepareReader(QWidget& window, ReaderState state)
{
    auto* reader = window.findChild<DesktopReaderScreen*>();
    if (reader == nullptr)
        return;
    QApplication::processEvents();
    const auto presentation = reader->follow().presentation();
    const ReaderBlock* spoken = reader->follow().spokenBlock();
    if (presentation && spoken) {
        const qsizetype at = spoken - presentation->blocks.constData();
        for (qsizetype index = at + 1; index < presentation->blocks.size(); ++index) {
            const ReaderBlock& block = presentation->blocks.at(index);
            DesktopSelectableText* row = reader->page().row(block.id);
            if (block.isSilent() || row == nullptr)
                continue;
            // Words two to six, as a reader would select them.
            const QString text = row->toPlainText();
            const qsizetype start = text.indexOf(u' ') + 1;
            qsizetype end = start;
            for (int word = 0; word < 5 && end > 0; ++word)
                end = text.indexOf(u' ', end + 1);
            if (start > 0 && end > start)
                reader->session().addHighlight(block, TextRange{start, end - start});
            break;
        }
    }
    if (state == ReaderState::reading)
        reader->follow().intentionalScroll();
    if (state == ReaderState::find) {
        reader->toggleFind();
        reader->setSearch(QStringLiteral("brass key"));
        spin([&] { return !reader->state().searching && !reader->state().results.matches.isEmpty(); }, 5000);
    }
    if (state == ReaderState::contents)
        reader->toggleContents();
}

std::unique_ptr<QWidget> realSettings(const ShotEnvironment& environment)
{
    RealStore real = openRealStore(environment, QStringLiteral("settings"));
    auto window = std::make_unique<SettingsWindow>(*real.session);
    window->setDark(environment.isDark());
    real.session->setParent(window.get());
    return window;
}

void showTab(QWidget& window, DesktopSettingsView::Tab tab)
{
    if (auto* view = window.findChild<DesktopSettingsView*>())
        view->tabs()->setCurrentIndex(tab);
}

void addRealStoreShots(ShotRegistry& registry)
{
    const QSize size = LibraryWindow::defaultSize;
    const auto reader = [&](const char* name, ReaderState state) {
        registry.add({QStringLiteral("real-store"), QLatin1String(name), size,
                      [state](const ShotEnvironment& environment) { return realWindow(environment, state); },
                      [state](QWidget& window) { prepareReader(window, state); }, 300});
    };
    registry.add({QStringLiteral("real-store"),
                  QStringLiteral("library-with-bar"),
                  size,
                  [](const ShotEnvironment& environment) { return realWindow(environment, ReaderState::library); },
                  {},
                  200});
    reader("reader-mid-book", ReaderState::reading);
    reader("reader-find", ReaderState::find);
    reader("reader-contents", ReaderState::contents);

    const QSize settingsSize(DesktopSettingsView::screenWidth, DesktopSettingsView::screenHeight);
    const std::pair<const char*, DesktopSettingsView::Tab> tabs[] = {
        {"settings-reading", DesktopSettingsView::reading},
        {"settings-languages", DesktopSettingsView::languages},
        {"settings-about", DesktopSettingsView::about},
        {"settings-updates", DesktopSettingsView::updates},
    };
    for (const auto& [name, tab] : tabs)
        registry.add({QStringLiteral("real-store"), QLatin1String(name), settingsSize, realSettings,
                      [tab](QWidget& window) { showTab(window, tab); }, 150});
}

const ShotGroup realStoreShots("real-store", addRealStoreShots);

} // namespace

} // namespace lumavoce::shots
