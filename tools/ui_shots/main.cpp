// ui-shots: writes every registered screen, light and dark, as PNGs for a person to look at.
//
//   ui-shots [--out FOLDER] [--only TEXT] [--check]
//
// --only keeps the shots whose "<screen>-<state>" contains TEXT; --check reads every PNG back
// and fails when one is missing, blank (one colour) or not the window's size.

#include "shot_registry.h"

#include "views/view_palette.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cstdio>

using namespace lumavoce;
using namespace lumavoce::shots;

namespace {

// The offscreen platform's one screen: large enough for every window, device pixel ratio 1.
constexpr auto screenConfig = R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": false,
 "screens": [{"name": "shots", "x": 0, "y": 0, "width": 1600, "height": 1100, "logicalDpi": 96,
 "logicalBaseDpi": 96, "dpr": 1}]})";

void settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::sendPostedEvents();
        QThread::msleep(2);
    } while (timer.elapsed() < milliseconds);
}

QString schemeName(ViewScheme scheme)
{
    return scheme == ViewScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

QString fileName(const Shot& shot, ViewScheme scheme)
{
    return shot.screen + QLatin1Char('-') + shot.state + QLatin1Char('-') + schemeName(scheme) + QStringLiteral(".png");
}

bool isOneColour(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

// The shot is the screen's composed grab (every visible window, menus and dialogs included)
// cropped to the window.
QImage takeShot(const Shot& shot, const ShotEnvironment& environment)
{
    std::unique_ptr<QWidget> window = shot.build(environment);
    if (!window)
        return {};
    window->setAttribute(Qt::WA_DontShowOnScreen, false);
    window->resize(shot.size);
    window->move(40, 40);
    window->show();
    settle(30);
    if (shot.prepare)
        shot.prepare(*window);
    settle(shot.settleMilliseconds);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QImage whole = screen->grabWindow(0).toImage();
    const QRect frame = window->frameGeometry();
    QImage image = whole.copy(frame);
    window->close();
    window.reset();
    settle(10);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir configDir;
    const QString configPath = configDir.filePath(QStringLiteral("screen.json"));
    {
        QFile config(configPath);
        if (!config.open(QIODevice::WriteOnly) || config.write(screenConfig) < 0) {
            std::fprintf(stderr, "ui-shots: cannot write the screen configuration\n");
            return 1;
        }
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + configPath).toLocal8Bit());
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ui-shots"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the PNGs."),
                                       QStringLiteral("folder"), QStringLiteral("shots"));
    const QCommandLineOption onlyOption(QStringLiteral("only"), QStringLiteral("Only shots whose name has this text."),
                                        QStringLiteral("text"));
    const QCommandLineOption checkOption(QStringLiteral("check"),
                                         QStringLiteral("Fail on a missing, blank or wrongly sized shot."));
    parser.addOptions({outOption, onlyOption, checkOption});
    parser.process(application);

    // The fixed fonts every shot uses, whatever the machine's defaults.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);

    const QString outDir = QDir(parser.value(outOption)).absolutePath();
    QDir().mkpath(outDir);
    QTemporaryDir scratch;
    const ShotRegistry registry = collectShots();
    int failures = 0;
    int written = 0;
    for (const ViewScheme scheme : {ViewScheme::light, ViewScheme::dark}) {
        applyViewLook(application, scheme);
        QApplication::setFont(font);
        ShotEnvironment environment;
        environment.scheme = scheme;
        environment.fixtureDir = QStringLiteral(LUMAVOCE_FIXTURE_DIR);
        environment.sourceDir = QStringLiteral(LUMAVOCE_SOURCE_DIR);
        environment.scratchDir = scratch.path();
        for (const Shot& shot : registry.shots()) {
            const QString name = shot.screen + QLatin1Char('-') + shot.state;
            if (parser.isSet(onlyOption) && !name.contains(parser.value(onlyOption)))
                continue;
            const QString path = QDir(outDir).filePath(fileName(shot, scheme));
            QFile::remove(path);
            const QImage image = takeShot(shot, environment);
            if (image.isNull() || !image.save(path, "PNG")) {
                std::fprintf(stderr, "ui-shots: %s: not written\n", qPrintable(path));
                ++failures;
                continue;
            }
            ++written;
            if (!parser.isSet(checkOption))
                continue;
            const QImage back(path);
            if (back.isNull()) {
                std::fprintf(stderr, "ui-shots: %s: missing\n", qPrintable(path));
                ++failures;
            } else if (back.size() != shot.size) {
                std::fprintf(stderr, "ui-shots: %s: %dx%d, expected %dx%d\n", qPrintable(path), back.width(),
                             back.height(), shot.size.width(), shot.size.height());
                ++failures;
            } else if (isOneColour(back)) {
                std::fprintf(stderr, "ui-shots: %s: blank\n", qPrintable(path));
                ++failures;
            }
        }
    }
    std::printf("ui-shots: %d PNGs in %s\n", written, qPrintable(outDir));
    return failures == 0 ? 0 : 1;
}
