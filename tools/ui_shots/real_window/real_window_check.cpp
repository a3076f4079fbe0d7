/*
 * Measures colour contrast on image pixels and works the X desktop by running xprop and xdotool.
 * Each tool call goes through run, which blocks without processing events, so the application
 * reacts to a click or key only once events are processed again, as waitFor does. A failed tool
 * reaches the caller as false or as an empty result.
 */
#include "real_window_check.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <cmath>
#include <optional>

namespace lumavoce::realwindow {

namespace {

double channel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// Runs a desktop tool to its end (at most 10 s); its standard output, or none on failure.
std::optional<QString> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the program could not start, so a missing tool ends here
    // too.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    // The lighter colour goes on top, so the order of the arguments does not matter. White and
    // black give 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

SampledContrast sampleContrast(const QImage& area)
{
    SampledContrast sampled;
    // A null image keeps the default ratio of 1, which fails a minimum above that.
    if (area.isNull())
        return sampled;
    QHash<QRgb, int> counts;
    // Alpha is forced to opaque so that pixels differing only in alpha count as one colour.
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            ++counts[area.pixel(x, y) | 0xff000000u];
    QRgb common = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    sampled.background = QColor::fromRgb(common);
    // An area of a single colour keeps this start and a ratio of 1. With 90 white, 6 grey and 4
    // black pixels the background is white and the ink black, at 21.
    sampled.ink = sampled.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QColor colour = QColor::fromRgb(it.key());
        const double ratio = contrastRatio(colour, sampled.background);
        if (ratio > sampled.ratio) {
            sampled.ratio = ratio;
            sampled.ink = colour;
        }
    }
    return sampled;
}

QImage screenPixels(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {};
    if (area.isNull())
        return screen->grabWindow(0).toImage();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

QList<quint64> stackingOrder()
{
    QList<quint64> windows;
    const auto output =
        run(QStringLiteral("xprop"),
            {QStringLiteral("-root"), QStringLiteral("-notype"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!output)
        return windows;
    // Each hexadecimal id in the text becomes one number: 0x1400003 gives 20971523.
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto match = id.globalMatch(*output); match.hasNext();)
        windows.append(match.next().captured(0).toULongLong(nullptr, 16));
    return windows;
}

QString windowProperty(quint64 window, const QString& name)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name}).value_or(QString());
}

bool click(const QPoint& global)
{
    // One xdotool call moves the pointer and then clicks. True means that the tool succeeded, not
    // that the application has handled the click.
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

bool pressKeys(const QString& keys)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).has_value();
}

bool typeText(const QString& text)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text})
        .has_value();
}

bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so one that already holds succeeds even with a
    // limit of 0.
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

} // namespace lumavoce::realwindow
