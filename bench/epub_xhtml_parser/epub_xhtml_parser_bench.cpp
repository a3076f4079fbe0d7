// One spine document at the size limits: 8 MiB of XHTML with 100000 elements (paragraphs with
// coloured spans, note references and anchors) under a stylesheet of ordinary rules. Peak
// memory is measured from outside (/usr/bin/time -v).

#include "documents/epub/xhtml/epub_xhtml_parser.h"

#include <benchmark/benchmark.h>

using namespace lumavoce;

namespace {

QByteArray largeDocument()
{
    QByteArray data =
        QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
                          "<head><title>Large</title><style>p { color: #222 } .r { color: #c00 } p.note { color: navy }"
                          " #p7 { color: green !important }</style></head><body epub:type=\"bodymatter\">\n");
    const qsizetype limit = 8 * 1024 * 1024 - 64;
    // Three elements per paragraph, plus html, head, title, style and body.
    for (int paragraph = 0; paragraph < 33331; ++paragraph) {
        QByteArray piece = "<p id=\"p" + QByteArray::number(paragraph)
            + "\" class=\"body text\">"
              "The quick brown fox jumps over the lazy dog, and the  dog\n  sleeps on in the sun. "
              "<span class=\"r\">Red words</span> follow with more plain text to read aloud here "
              "<a href=\"#n"
            + QByteArray::number(paragraph) + "\" epub:type=\"noteref\">" + QByteArray::number(paragraph % 97)
            + "</a>.</p>\n";
        if (data.size() + piece.size() > limit)
            break;
        data += piece;
    }
    data += QByteArrayLiteral("</body></html>");
    return data;
}

void parseLargeDocument(benchmark::State& state)
{
    const QByteArray data = largeDocument();
    qsizetype blocks = 0;
    for (auto _ : state) {
        auto result = EPUBXHTMLParser::parse(data, QStringLiteral("large.xhtml"), EPUBXMLLimits{});
        if (!result) {
            state.SkipWithError("the document was refused");
            return;
        }
        blocks = result->blocks.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["bytes"] = double(data.size());
    state.counters["blocks"] = double(blocks);
    state.SetBytesProcessed(state.iterations() * data.size());
}

} // namespace

BENCHMARK(parseLargeDocument)->Unit(benchmark::kMillisecond)->Iterations(3);
