/*
 * Turns measurements into printed results: shot and contrast both report through check, which
 * alone counts the failures.
 */
#include "real_window_run.h"

#include "real_window_check.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>

namespace lumavoce::realwindow {

void Run::check(bool holds, const QString& what)
{
    std::printf("%s %s\n", holds ? "ok  " : "FAIL", qPrintable(what));
    // Flushed at once so that the lines already printed survive a later crash.
    std::fflush(stdout);
    if (!holds)
        ++failures;
}

void Run::shot(const QString& name)
{
    // Lets pending repaints go out before the screen is read.
    QApplication::processEvents();
    const QImage image = screenPixels();
    const QString path = QDir(outDir).filePath(QStringLiteral("real-") + name + QStringLiteral(".png"));
    check(!image.isNull() && image.save(path, "PNG"), QStringLiteral("wrote ") + path);
}

void Run::contrast(const QWidget* widget, const QString& what, const QRect& part)
{
    // A null widget is a failed check, so callers can pass a findChild result straight on.
    if (widget == nullptr || !widget->isVisible()) {
        check(false, what + QStringLiteral(": not shown"));
        return;
    }
    const QRect local = part.isNull() ? widget->rect() : part;
    const QRect global(widget->mapToGlobal(local.topLeft()), local.size());
    const SampledContrast sampled = sampleContrast(screenPixels(global));
    // The unrounded ratio is compared: 4.497 prints as 4.50 and still fails.
    check(sampled.ratio >= minimumContrast,
          QStringLiteral("%1: contrast %2:1 (ink %3 on %4)")
              .arg(what)
              .arg(sampled.ratio, 0, 'f', 2)
              .arg(sampled.ink.name(), sampled.background.name()));
}

} // namespace lumavoce::realwindow
