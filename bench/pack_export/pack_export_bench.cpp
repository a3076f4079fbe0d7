// Exporting a generated 300 MB pack (three 100 MB assets and a notice) as a ZIP, against
// `tar -cf` of the same folder. Reports the growth of the peak resident memory during the
// export, which must stay flat in file size. Run by hand; compare the pair's real time.

#include "foundation/digest.h"
#include "packs/export/export_archive_builder.h"
#include "packs/export/export_workspace.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fstream>
#include <string>

namespace {

using namespace lumavoce;

// Times building an export archive from a generated pack, with tar over the same folder as the
// yardstick, and reports how far peak memory rose. pack() writes the files and their manifest
// once, on first use and ahead of the timed loop, and both benchmarks read that same folder. Their
// output goes beside the pack's root, not inside it, so neither packs its own archive. Memory
// figures come from the kernel's status file for this process, as kilobytes, or 0 if the field is
// not found.
qint64 statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Matches only at the start of the line. For "VmHWM:   26000 kB" the rest is "   26000
        // kB", and stoll skips the blanks and stops at the unit, giving 26000.
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string(field).size()));
    }
    return 0;
}

struct GeneratedPack {
    QString root = QDir(QDir::tempPath()).canonicalPath() + QStringLiteral("/lumavoce-bench-export/Runtime");
    ModelPackManifest manifest;

    GeneratedPack()
    {
        manifest.id = QStringLiteral("bench.export");
        manifest.displayName = QStringLiteral("Bench");
        manifest.version = QStringLiteral("1");
        manifest.sourceRevision = QStringLiteral("r1");
        manifest.sourceRepository = QUrl(QStringLiteral("https://example.org/bench"));
        manifest.rightsStatus = ModelPackRightsStatus::approvedForDistribution;
        manifest.licenses = {
            {QStringLiteral("Bench"), QStringLiteral("MIT"), QUrl(QStringLiteral("https://example.org/l")), true}};
        // A fixed seed makes the same bytes on every run. It carries on from file to file, so the
        // three large parts differ from one another.
        quint32 state = 11;
        QByteArray block(1 << 20, Qt::Uninitialized);
        const QList<std::pair<QString, qint64>> files{{QStringLiteral("Models/part0.bin"), 100 << 20},
                                                      {QStringLiteral("Models/part1.bin"), 100 << 20},
                                                      {QStringLiteral("Models/part2.bin"), 100 << 20},
                                                      {QStringLiteral("Notices/LICENSE.txt"), 4096}};
        for (const auto& [relative, size] : files) {
            const QString path = root + QLatin1Char('/') + relative;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            Sha256 hash;
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                continue;
            for (qint64 written = 0; written < size; written += block.size()) {
                for (char& byte : block) {
                    state = state * 1664525u + 1013904223u;
                    byte = char(state >> 24);
                }
                // The last piece is cut to what remains: the notice takes 4,096 bytes of its
                // block, while 100 << 20 bytes are exactly 100 full blocks.
                const QByteArray piece =
                    block.left(static_cast<qsizetype>(std::min<qint64>(block.size(), size - written)));
                file.write(piece);
                // Hashes the very piece just written, so the manifest's digest is ready without
                // reading the file back.
                hash.add(piece);
            }
            manifest.assets.append({relative, size, hash.hexDigest(), std::nullopt});
        }
    }
};

const GeneratedPack& pack()
{
    static const GeneratedPack generated;
    return generated;
}

void BM_ExportPack(benchmark::State& state)
{
    const GeneratedPack& generated = pack();
    const QString parent = QFileInfo(generated.root).absolutePath() + QStringLiteral("/exports");
    // Taken after pack() has generated the files, so the memory in use at this point is the
    // baseline, not part of the growth.
    const qint64 before = statusKilobytes("VmRSS:");
    for (auto _ : state) {
        auto built = buildExportArchive(generated.manifest, "{}", generated.root, parent, ExportCancellation());
        if (!built)
            state.SkipWithError("export failed");
        else
            removeExportWorkspace(built->workspace);
    }
    // VmHWM is the highest resident size so far in the process's life, so one reading after the
    // loop covers both passes: a baseline of 20,000 kB and a peak of 26,000 kB give 6,000.
    state.counters["peak_growth_kB"] = static_cast<double>(statusKilobytes("VmHWM:") - before);
}
// Two fixed passes keep the disk work bounded, as each one archives the whole pack.
BENCHMARK(BM_ExportPack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_TarSameFolder(benchmark::State& state)
{
    const GeneratedPack& generated = pack();
    const QString archive = QFileInfo(generated.root).absolutePath() + QStringLiteral("/bench.tar");
    for (auto _ : state) {
        QFile::remove(archive);
        QProcess::execute(QStringLiteral("tar"),
                          {QStringLiteral("-cf"), archive, QStringLiteral("-C"), generated.root, QStringLiteral(".")});
    }
    QFile::remove(archive);
}
// Real time is needed here: tar runs as a child process, whose work does not show in this
// process's own CPU time.
BENCHMARK(BM_TarSameFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
