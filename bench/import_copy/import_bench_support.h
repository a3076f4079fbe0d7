#pragma once

// What the benchmarks of copying and hashing imported books share: a large generated PDF and the
// baseline of copying it with coreutils.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace lumavoce::bench {

inline void writeGeneratedPDF(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 state = 12345;
    for (qint64 written = 0; written < size; written += block.size()) {
        for (char& byte : block) {
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        if (written == 0)
            block.replace(0, 5, "%PDF-");
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
}

// `cp`, `sync` and `sha256sum` of the copy: what a copy that is hashed and on disk costs with the
// system's own tools.
inline void copySyncAndHashWithCoreutils(benchmark::State& state, const QString& source, const QString& target,
                                         qint64 size)
{
    const QByteArray command =
        QStringLiteral("cp '%1' '%2' && sync '%2' && sha256sum '%2' >/dev/null").arg(source, target).toLocal8Bit();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("cp or sha256sum failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
}

} // namespace lumavoce::bench
