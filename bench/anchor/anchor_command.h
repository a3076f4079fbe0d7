#pragma once

// Times a command a user already knows (unzip, sha256sum, ...) inside a benchmark run, so that a
// figure of ours is printed beside the anchor's measured on the same machine at the same moment.
// Header only: each benchmark that needs it includes it.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

namespace lumavoce::bench {

// The fastest wall time in seconds of `runs` runs of the program with its output thrown away,
// or nothing when it cannot be started or does not end successfully.
inline std::optional<double> fastestAnchorSeconds(const QString& program, const QStringList& arguments, int runs = 3)
{
    double fastest = std::numeric_limits<double>::max();
    for (int run = 0; run < std::max(1, runs); ++run) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        if (!process.waitForStarted() || !process.waitForFinished(-1))
            return std::nullopt;
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        fastest = std::min(fastest, seconds);
    }
    return fastest;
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
