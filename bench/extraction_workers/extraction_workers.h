#pragma once

// The extractors' thread counts as the extraction benchmarks take them from their command line:
// --epub-workers <n> (spine documents read at once) and --pdf-workers <n> (pages read at once).
// Header only, shared by the benchmark programs.

#include "documents/epub/model/epub_configuration.h"
#include "documents/pdf/pdf_extractor.h"

#include <QStringList>

namespace lumavoce::bench {

struct ExtractionWorkers {
    EPUBExtractorConfiguration epub;
    PDFExtractor::Configuration pdf;
};

// Removes the two options (and their counts) from `arguments`; an option given without a count is
// left for the program's own usage check.
inline ExtractionWorkers takeExtractionWorkers(QStringList& arguments)
{
    ExtractionWorkers workers;
    const auto take = [&](QLatin1String option, int& count) {
        if (const qsizetype at = arguments.indexOf(option); at >= 0 && at + 1 < arguments.size()) {
            count = arguments.at(at + 1).toInt();
            arguments.remove(at, 2);
        }
    };
    take(QLatin1String("--epub-workers"), workers.epub.workers);
    take(QLatin1String("--pdf-workers"), workers.pdf.workers);
    return workers;
}

} // namespace lumavoce::bench
