// The application's own import of one book, from the file handed in to the record saved: the
// store's import path (inbox, managed copy, extraction, plan, plan cache, page layout kept,
// author, record), on a fresh temporary library in a process of its own for every run.
//
//   bench_import BOOK [runs]
//
// Each run imports the book once and runs the tool a user knows on the same file once, in turn
// (`pdftotext FILE /dev/null` for a PDF, `unzip -p FILE` for an EPUB, under GNU time for its
// exact peak); the order flips from run to run. Printed per run and as medians: wall time, CPU time (user + system, helpers included)
// and the peak of the resident memory summed over the importing process and every process it
// started (page readers included), each as a ratio of the tool's, and the tree's proportional
// share (PSS) at that peak. Exits non-zero when an import fails or leaves no record (or, for a
// PDF, no kept page layout).

#include "app/wiring/default_store_services.h"
#include "library/store/app_store.h"
#include "reader/builder/pdf_layout_cache.h"

#include "process_tree_memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <sys/resource.h>

using namespace lumavoce;

namespace {

constexpr const char* childFlag = "--import-once";

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The child: opens a store on `dataFolder`, imports the book and prints "import WALL CPU".
int importOnce(const QString& book, const QString& dataFolder)
{
    AppStoreOptions options;
    options.root = dataFolder;
    options.deliversIncludedBooks = false;
    auto opened = AppStore::open(std::make_unique<DefaultStoreServices>(), options);
    if (!opened) {
        std::fprintf(stderr, "the store did not open: %s\n", qPrintable(opened.error().message()));
        return 1;
    }
    AppStore& store = **opened;
    // Waits in the event loop as the application does, never spinning.
    const auto settle = [&] {
        QEventLoop loop;
        QObject::connect(&store, &AppStore::isImportingChanged, &loop, [&] {
            if (!store.isImporting())
                loop.quit();
        });
        if (store.isImporting())
            loop.exec();
    };
    settle();

    const double cpuBefore = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    store.imports().importFiles({QUrl::fromLocalFile(book)});
    settle();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;

    for (const DocumentImportResult& result : store.importResults()) {
        if (result.error) {
            std::fprintf(stderr, "the import failed: %s\n", qPrintable(*result.error));
            return 1;
        }
    }
    if (store.documents().size() != 1) {
        std::fprintf(stderr, "the import saved no record%s%s\n", store.message() ? ": " : "",
                     store.message() ? qPrintable(*store.message()) : "");
        return 1;
    }
    const QUuid id = store.documents().constFirst()->id();
    if (book.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
        && !QFileInfo::exists(dataFolder + u'/' + pdfLayoutCacheFileName(id))) {
        std::fprintf(stderr, "the import kept no page layout\n");
        return 1;
    }
    std::printf("import %.6f %.6f\n", seconds, cpu);
    return 0;
}

struct Figures {
    double wall = 0;
    double cpu = 0;
    double peakMebibytes = 0;
    double proportionalMebibytes = 0;
    int processes = 1;
};

// Runs a program with its output thrown away; its figures, or nothing when it fails. With
// `reported`, the program prints its own wall and CPU time (the import child), else they come
// from the clock here and from the program's resource use.
std::optional<Figures> runMeasured(const QString& program, const QStringList& arguments, bool reported)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardErrorFile(reported ? QString() : QProcess::nullDevice());
    if (!reported)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(reported ? QProcess::ForwardedErrorChannel : QProcess::SeparateChannels);
    const double childCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    process.start();
    if (!process.waitForStarted())
        return std::nullopt;
    bench::ProcessTreePeak peak(pid_t(process.processId()));
    process.waitForFinished(-1);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    peak.stop();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    Figures figures;
    figures.peakMebibytes = double(peak.peakBytes()) / double(1 << 20);
    figures.proportionalMebibytes = double(peak.proportionalAtPeak()) / double(1 << 20);
    figures.processes = peak.processesAtPeak();
    if (!reported) {
        figures.wall = seconds;
        figures.cpu = cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
        return figures;
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3 && fields[0] == "import") {
            figures.wall = fields[1].toDouble();
            figures.cpu = fields[2].toDouble();
            return figures;
        }
    }
    return std::nullopt;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 3 && arguments[0] == QLatin1String(childFlag))
        return importOnce(arguments[1], arguments[2]);
    if (arguments.isEmpty() || arguments.size() > 2) {
        std::fprintf(stderr, "usage: bench_import BOOK [runs]\n");
        return 2;
    }
    const QString book = QFileInfo(arguments[0]).absoluteFilePath();
    const int runs = arguments.size() == 2 ? std::max(1, arguments[1].toInt()) : 3;
    const bool pdf = book.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    const QString anchor = pdf ? QStringLiteral("pdftotext") : QStringLiteral("unzip");
    const QStringList anchorArguments =
        pdf ? QStringList{book, QStringLiteral("/dev/null")} : QStringList{QStringLiteral("-p"), book};
    const QString anchorText = (QStringList{anchor} + anchorArguments).join(u' ');

    std::printf("load average at start %.2f\n", loadAverage());
    std::vector<double> wall, cpu, memory, proportional, anchorWall, anchorCpu, anchorMemory;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir data;
        std::optional<Figures> ours;
        std::optional<Figures> theirs;
        const auto runOurs = [&] {
            ours = runMeasured(QCoreApplication::applicationFilePath(),
                               {QLatin1String(childFlag), book, data.path() + QStringLiteral("/library")}, true);
        };
        const auto runTheirs = [&] {
            // GNU time gives the tool's exact peak (it is one process); sampling may miss it.
            const QString report = data.path() + QStringLiteral("/anchor-peak");
            theirs = runMeasured(
                QStringLiteral("/usr/bin/time"),
                QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), report, anchor}
                    + anchorArguments,
                false);
            QFile file(report);
            if (theirs && file.open(QIODevice::ReadOnly)) {
                bool parsed = false;
                const double kibibytes = file.readAll().trimmed().split('\n').last().toDouble(&parsed);
                if (parsed)
                    theirs->peakMebibytes = std::max(theirs->peakMebibytes, kibibytes / 1024.0);
            }
        };
        QDir().mkpath(data.path() + QStringLiteral("/library"));
        if (run % 2 == 0) {
            runOurs();
            runTheirs();
        } else {
            runTheirs();
            runOurs();
        }
        if (!ours) {
            std::fprintf(stderr, "run %d: the import failed\n", run + 1);
            return 1;
        }
        if (!theirs) {
            std::fprintf(stderr, "run %d: `%s` did not run\n", run + 1, qPrintable(anchorText));
            return 1;
        }
        std::printf("run %d: import %.3f s wall, %.3f s CPU, %.1f MiB (%d processes, %.1f MiB PSS); `%s` %.3f s, "
                    "%.3f s, %.1f MiB\n",
                    run + 1, ours->wall, ours->cpu, ours->peakMebibytes, ours->processes, ours->proportionalMebibytes,
                    qPrintable(anchorText), theirs->wall, theirs->cpu, theirs->peakMebibytes);
        wall.push_back(ours->wall);
        cpu.push_back(ours->cpu);
        memory.push_back(ours->peakMebibytes);
        proportional.push_back(ours->proportionalMebibytes);
        anchorWall.push_back(theirs->wall);
        anchorCpu.push_back(theirs->cpu);
        anchorMemory.push_back(theirs->peakMebibytes);
    }
    std::printf("load average at end %.2f\n", loadAverage());
    std::printf("medians of %d: wall %.3f s / %.3f s = %.2fx, CPU %.3f s / %.3f s = %.2fx, "
                "process tree peak %.1f MiB / %.1f MiB = %.2fx `%s`\n",
                runs, median(wall), median(anchorWall), median(wall) / median(anchorWall), median(cpu),
                median(anchorCpu), median(cpu) / median(anchorCpu), median(memory), median(anchorMemory),
                median(memory) / median(anchorMemory), qPrintable(anchorText));
    std::printf("the tree's proportional share (PSS) at its peak: %.1f MiB = %.2fx the tool's peak\n",
                median(proportional), median(proportional) / median(anchorMemory));
    return 0;
}
