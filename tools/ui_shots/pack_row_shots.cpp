// The settings row of one optional language pack over a scripted pack: not installed, installing,
// removing, installed, exporting, a failure, a pack the catalogue does not list, the removal
// confirmation and the export sheet with its two actions.

#include "shot_registry.h"

#include "support/views/fake_pack_row_source.h"
#include "views/packs/desktop_language_pack_row.h"
#include "views/toolkit/url_opener.h"

#include <QAction>
#include <QTimer>
#include <QVBoxLayout>

namespace lumavoce::shots {

namespace {

using testing::FakePackRowSource;

// The window owns the scripted pack and the row; the row goes first.
class RowWindow final : public QWidget {
public:
    explicit RowWindow(bool catalogued)
        : source(catalogued)
    {
        setWindowTitle(QStringLiteral("Settings"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        DesktopLanguagePackRow::Services services;
        services.opener = &opener;
        services.bus = QDBusConnection(QStringLiteral("no-bus"));
        services.chooseSaveLocation = [](QWidget*, const QString&) { return QString(); };
        row = new DesktopLanguagePackRow(source, services);
        layout->addWidget(row);
        layout->addStretch(1);
    }
    ~RowWindow() override
    {
        delete row;
        source.answerAll();
    }

    FakePackRowSource source;
    RecordingUrlOpener opener;
    DesktopLanguagePackRow* row = nullptr;
};

using Configure = std::function<void(RowWindow&)>;

Shot rowShot(const char* state, Configure configure, std::function<void(QWidget&)> prepare = {},
             QSize size = {560, 170}, bool catalogued = true)
{
    Shot shot;
    shot.screen = QStringLiteral("language-pack-row");
    shot.state = QLatin1String(state);
    shot.size = size;
    shot.build = [configure, catalogued](const ShotEnvironment&) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<RowWindow>(catalogued);
        if (configure) {
            configure(*window);
            window->source.update([](FakePackRowSource&) {});
        }
        return window;
    };
    shot.prepare = std::move(prepare);
    return shot;
}

RowWindow& windowOf(QWidget& widget)
{
    return static_cast<RowWindow&>(widget);
}

void addPackRowShots(ShotRegistry& registry)
{
    registry.add(rowShot("not-installed", {}));
    registry.add(rowShot("installing", [](RowWindow& window) {
        window.source.operation = true;
        window.source.downloading = true;
        window.source.fraction = 0.42;
    }));
    registry.add(rowShot("removing", [](RowWindow& window) {
        window.source.installed = true;
        window.source.busy = true;
    }));
    registry.add(rowShot("installed", [](RowWindow& window) { window.source.installed = true; }));
    registry.add(rowShot(
        "exporting", [](RowWindow& window) { window.source.installed = true; },
        [](QWidget& widget) { windowOf(widget).row->exportAction()->trigger(); }));
    registry.add(rowShot("failure", [](RowWindow& window) {
        window.source.controllerFailure =
            QStringLiteral("The language pack could not be installed. Check available storage and try again.");
    }));
    registry.add(rowShot("uncatalogued", {}, {}, {560, 170}, false));
    registry.add(rowShot(
        "removal-confirmation", [](RowWindow& window) { window.source.installed = true; },
        [](QWidget& widget) { windowOf(widget).row->confirmRemoval(); }, {640, 360}));
    registry.add(rowShot(
        "export-sheet", [](RowWindow& window) { window.source.installed = true; },
        [](QWidget& widget) {
            RowWindow& window = windowOf(widget);
            window.row->exportAction()->trigger();
            QTimer::singleShot(20, &widget, [&window] {
                if (!window.source.exports.empty())
                    window.source.exports.back()->answer(QStringLiteral("/tmp/Lumavoce-kokoro-1.0.zip"));
            });
        },
        {640, 360}));
}

const ShotGroup packRowShots("language-pack-row", addPackRowShots);

} // namespace

} // namespace lumavoce::shots
