// Staging and verifying a 100 MB book in the import inbox against their baselines:
//   AddToInbox100MB / CpPlusSha256sum100MB: the inbox add (one descriptor, streamed SHA-256,
//     fsync of the copy and of its description, publishing rename) against `cp`, `sync` and
//     `sha256sum` of the copy;
//   VerifyEntry100MB / Sha256sum100MB: verifying a staged copy against `sha256sum` of it.

#include "library/inbox/inbox_adding.h"
#include "library/inbox/inbox_maintenance.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>

namespace {

using namespace lumavoce;

constexpr qint64 bookBytes = 100 * 1000 * 1000;

struct Folders {
    QTemporaryDir data;
    QString sourcePath;
    QString root;

    Folders()
    {
        sourcePath = data.filePath(QStringLiteral("source.pdf"));
        QFile file(sourcePath);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        quint32 state = 12345;
        for (qint64 written = 0; written < bookBytes; written += block.size()) {
            for (char& byte : block) {
                state = state * 1664525u + 1013904223u;
                byte = char(state >> 24);
            }
            if (written == 0)
                block.replace(0, 5, "%PDF-");
            file.write(block.constData(), std::min<qint64>(block.size(), bookBytes - written));
        }
        QDir(data.path()).mkdir(QStringLiteral("ImportInbox"));
        root = QDir(data.filePath(QStringLiteral("ImportInbox"))).canonicalPath();
    }
};

Folders& folders()
{
    static Folders shared;
    return shared;
}

void AddToInbox100MB(benchmark::State& state)
{
    Folders& f = folders();
    for (auto _ : state) {
        auto entry = inbox::add(f.root, f.sourcePath, QStringLiteral("pdf"), std::nullopt,
                                QUrl::fromLocalFile(f.sourcePath));
        state.PauseTiming();
        if (!entry)
            state.SkipWithError("add failed");
        else
            (void)inbox::remove(f.root, *entry);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bookBytes);
}
BENCHMARK(AddToInbox100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void CpPlusSha256sum100MB(benchmark::State& state)
{
    Folders& f = folders();
    const QString target = f.data.filePath(QStringLiteral("copied.pdf"));
    const QByteArray command = QStringLiteral("cp '%1' '%2' && sync '%2' && sha256sum '%2' >/dev/null")
                                   .arg(f.sourcePath, target)
                                   .toLocal8Bit();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("cp or sha256sum failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bookBytes);
}
BENCHMARK(CpPlusSha256sum100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void VerifyEntry100MB(benchmark::State& state)
{
    Folders& f = folders();
    auto entry = inbox::add(f.root, f.sourcePath, QStringLiteral("pdf"), std::nullopt, QUrl::fromLocalFile(f.sourcePath));
    if (!entry) {
        state.SkipWithError("add failed");
        return;
    }
    for (auto _ : state) {
        if (!inbox::verifiedDocument(f.root, *entry))
            state.SkipWithError("verification failed");
    }
    (void)inbox::remove(f.root, *entry);
    state.SetBytesProcessed(state.iterations() * bookBytes);
}
BENCHMARK(VerifyEntry100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void Sha256sum100MB(benchmark::State& state)
{
    Folders& f = folders();
    const QByteArray command = QStringLiteral("sha256sum '%1' >/dev/null").arg(f.sourcePath).toLocal8Bit();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(state.iterations() * bookBytes);
}
BENCHMARK(Sha256sum100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
