// Cover loader workloads, one per process, to time as whole processes against their yardsticks:
//
//   bench_cover_loader prepare FOLDER            writes FOLDER/large.jpg (4000 x 6000)
//   bench_cover_loader decode FOLDER N           DesktopCoverLoader::decodeImage, N times
//   bench_cover_loader full-decode FOLDER N      QImage decode of the whole picture and scaled(), N times
//   bench_cover_loader pdf FILE N                the first page's PNG thumbnail, N times
//                                                (yardstick: pdftoppm -png -singlefile -scale-to 640)
//   bench_cover_loader cache-hit FILE N          N cached loads of one book
//   bench_cover_loader lstat FILE N              N lstat calls alone

#include "library/covers/desktop_cover_loader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <sys/stat.h>

#include <cstdio>

using namespace lumavoce;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<QByteArray> waitFor(QCoro::Task<std::optional<QByteArray>> task)
{
    std::optional<QByteArray> result;
    bool done = false;
    auto driver = [](QCoro::Task<std::optional<QByteArray>> inner, std::optional<QByteArray>& out,
                     bool& finished) -> QCoro::Task<void> {
        out = co_await std::move(inner);
        finished = true;
    };
    auto running = driver(std::move(task), result, done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_cover_loader MODE PATH [N]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int count = argc > 3 ? std::max(1, atoi(argv[3])) : 1;
    std::size_t sink = 0;

    if (mode == QLatin1String("prepare")) {
        QImage image(4000, 6000, QImage::Format_RGB32);
        QPainter painter(&image);
        for (int band = 0; band < 60; ++band)
            painter.fillRect(0, band * 100, 4000, 100, QColor::fromHsv(band * 6, 160, 200));
        painter.end();
        return image.save(path + QStringLiteral("/large.jpg"), "JPEG", 90) ? 0 : 1;
    }
    if (mode == QLatin1String("decode") || mode == QLatin1String("full-decode")) {
        const QByteArray bytes = readAll(path + QStringLiteral("/large.jpg"));
        for (int i = 0; i < count; ++i) {
            if (mode == QLatin1String("decode")) {
                sink += DesktopCoverLoader::decodeImage(bytes).value_or(QByteArray()).size();
            } else {
                const QImage full = QImage::fromData(bytes);
                sink += full.scaled(640, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation).sizeInBytes();
            }
        }
    } else if (mode == QLatin1String("pdf")) {
        const QByteArray bytes = readAll(path);
        for (int i = 0; i < count; ++i)
            sink += DesktopCoverLoader::pdfThumbnailPNG(bytes).value_or(QByteArray()).size();
    } else if (mode == QLatin1String("cache-hit")) {
        // The loader wants a managed name ("<lower-case id>.pdf"): the id is taken from it.
        const QUuid id = QUuid::fromString(QFileInfo(path).completeBaseName());
        const qint64 size = QFileInfo(path).size();
        DesktopCoverLoader loader;
        const QUrl url = QUrl::fromLocalFile(path);
        sink += waitFor(loader.loadCover(id, url, size, {})).value_or(QByteArray()).size();
        for (int i = 0; i < count; ++i)
            sink += waitFor(loader.loadCover(id, url, size, {})).value_or(QByteArray()).size();
    } else if (mode == QLatin1String("lstat")) {
        const QByteArray name = QFile::encodeName(path);
        for (int i = 0; i < count; ++i) {
            struct stat status { };
            sink += ::lstat(name.constData(), &status) == 0 ? std::size_t(status.st_size) : 0;
        }
    } else {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    std::printf("%zu\n", sink);
    return sink > 0 ? 0 : 1;
}
