// The Mandarin segmenter over the generated resource, timed as a whole process:
//
//   bench_mandarin_segmenter parse        QJsonDocument::fromJson on the resource's bytes alone
//   bench_mandarin_segmenter load         MandarinLegacyFrontend::loadResources (hash, parse, checks)
//   bench_mandarin_segmenter text         prints the 4096-unit Han text the segment runs use
//   bench_mandarin_segmenter segment N    loads, then segments that text N times
//
// Compare `load` with `parse`, and `segment N` with jieba_lcut.py N (the same text through
// jieba.lcut(text, HMM=True)) minus their `segment 0` / `jieba 0` start-up.

#include "foundation/digest.h"
#include "pronunciation/languages/mandarin/mandarin_legacy_frontend.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdio>
#include <cstring>

namespace {

using namespace lumavoce;

QByteArray resourceBytes()
{
    QFile file(QStringLiteral(LUMAVOCE_MANDARIN_RESOURCE));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "missing %s\n", LUMAVOCE_MANDARIN_RESOURCE);
        std::exit(2);
    }
    return file.readAll();
}

// A deterministic 4096-unit text of common words and characters in jieba's Han range.
QString benchText()
{
    static const char16_t* const pieces[] = {u"我们", u"今天", u"天气",   u"很好", u"银行", u"音乐", u"重新",
                                             u"学生", u"大学", u"中国人", u"的",   u"是",   u"在",   u"读书",
                                             u"看见", u"一个", u"世界",   u"问题", u"发展", u"经济"};
    QString text;
    quint32 state = 12345;
    while (text.size() < 4096) {
        state = state * 1103515245u + 12345u;
        text += QString::fromUtf16(pieces[(state >> 16) % (sizeof(pieces) / sizeof(pieces[0]))]);
    }
    text.truncate(4096);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "load";
    if (std::strcmp(mode, "text") == 0) {
        std::fputs(benchText().toUtf8().constData(), stdout);
        return 0;
    }
    const QByteArray bytes = resourceBytes();
    if (std::strcmp(mode, "parse") == 0) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        return document.isObject() ? 0 : 1;
    }
    const auto loaded = MandarinLegacyFrontend::loadResources(bytes, hexDigest(sha256(bytes)));
    if (!loaded) {
        std::fputs("resource refused\n", stderr);
        return 1;
    }
    if (std::strcmp(mode, "segment") == 0) {
        const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
        const QString text = benchText();
        qsizetype words = 0;
        for (int i = 0; i < runs; ++i) {
            const auto cut = loaded->bestRoute(text);
            if (!cut)
                return 1;
            words += cut->size();
        }
        std::printf("%lld words\n", static_cast<long long>(words));
    }
    return 0;
}
