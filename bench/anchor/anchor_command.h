#pragma once

// Runs a command a user already knows (unzip, pdftotext, sha256sum, ...) inside a benchmark, so
// that our figures are printed beside the anchor's, measured on the same machine at the same
// moment. Where memory is compared, the anchor's peak resident memory comes from GNU time
// (/usr/bin/time), which starts it from a small process: a child forked straight from the
// benchmark would report the benchmark's own resident memory as its peak. Header only: each
// benchmark that needs it includes it.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

namespace lumavoce::bench {

struct AnchorFigures {
    double seconds = 0;                  // fastest wall time
    std::optional<double> peakMebibytes; // largest peak resident memory, when GNU time is there
};

// The peak resident memory of this process so far.
inline double ownPeakMebibytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// `runs` runs of the program with its output thrown away (under GNU time when `withMemory` and it
// is there); nothing when it cannot be started or does not end successfully.
inline std::optional<AnchorFigures> measureAnchor(const QString& program, const QStringList& arguments, int runs = 3,
                                                  bool withMemory = true)
{
    const QString time = QStringLiteral("/usr/bin/time");
    const bool withTime = withMemory && QFile::exists(time);
    QTemporaryDir folder;
    AnchorFigures figures{std::numeric_limits<double>::max(), std::nullopt};
    for (int run = 0; run < std::max(1, runs); ++run) {
        const QString report = folder.filePath(QStringLiteral("time-%1.txt").arg(run));
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        if (withTime)
            process.start(time,
                          QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), report, program}
                              + arguments);
        else
            process.start(program, arguments);
        if (!process.waitForStarted() || !process.waitForFinished(-1))
            return std::nullopt;
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        figures.seconds = std::min(figures.seconds, seconds);
        QFile file(report);
        if (withTime && file.open(QIODevice::ReadOnly)) {
            bool parsed = false;
            const double kibibytes = file.readAll().trimmed().split('\n').last().toDouble(&parsed);
            if (parsed)
                figures.peakMebibytes = std::max(figures.peakMebibytes.value_or(0), kibibytes / 1024.0);
        }
    }
    return figures;
}

// Prints our time and peak memory beside the anchor's, with the ratios.
inline void printAnchorComparison(const char* label, double ourSeconds, const QString& program,
                                  const QStringList& arguments, int runs = 3)
{
    const double ourPeak = ownPeakMebibytes();
    const QString command = (QStringList{program} + arguments).join(u' ');
    const std::optional<AnchorFigures> anchor = measureAnchor(program, arguments, runs);
    if (!anchor || anchor->seconds <= 0) {
        std::printf("%s %.3f s, peak %.1f MiB; anchor `%s` did not run\n", label, ourSeconds, ourPeak,
                    qPrintable(command));
        return;
    }
    std::printf("%s %.3f s, anchor `%s` %.3f s (a whole process): %.2fx the anchor\n", label, ourSeconds,
                qPrintable(command), anchor->seconds, ourSeconds / anchor->seconds);
    if (anchor->peakMebibytes && *anchor->peakMebibytes > 0)
        std::printf("peak memory %.1f MiB, anchor %.1f MiB: %.2fx the anchor\n", ourPeak, *anchor->peakMebibytes,
                    ourPeak / *anchor->peakMebibytes);
    else
        std::printf("peak memory %.1f MiB; the anchor's was not measured (no /usr/bin/time)\n", ourPeak);
}

// The fastest wall time in seconds of `runs` runs of the program, or nothing when it cannot be
// started or does not end successfully.
inline std::optional<double> fastestAnchorSeconds(const QString& program, const QStringList& arguments, int runs = 3)
{
    const std::optional<AnchorFigures> figures = measureAnchor(program, arguments, runs, false);
    return figures ? std::optional<double>(figures->seconds) : std::nullopt;
}

// Prints "<label> <ours> s, anchor `<command>` <theirs> s: <ratio>x" (or why there is no ratio).
inline void printAnchorRatio(const char* label, double ourSeconds, const QString& program, const QStringList& arguments,
                             int runs = 3)
{
    const QString command = (QStringList{program} + arguments).join(u' ');
    const std::optional<double> anchor = fastestAnchorSeconds(program, arguments, runs);
    if (!anchor || *anchor <= 0) {
        std::printf("%s %.3f s; anchor `%s` did not run\n", label, ourSeconds, qPrintable(command));
        return;
    }
    std::printf("%s %.3f s, anchor `%s` %.3f s: %.2fx the anchor\n", label, ourSeconds, qPrintable(command), *anchor,
                ourSeconds / *anchor);
}

} // namespace lumavoce::bench
