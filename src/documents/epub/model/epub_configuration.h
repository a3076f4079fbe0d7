#pragma once

// The limits that bound every stage of EPUB reading, and how many spine documents are read at
// once. Every place that creates an EPUB extractor uses the defaults; tests lower the limits to
// reach one with small inputs, and set the worker count to compare one worker with several.

#include "foundation/ordered_parallel.h"

#include <QtGlobal>

namespace lumavoce {

// The budget of one XML parse: nesting depth, elements started, character data delivered.
struct EPUBXMLLimits {
    qint64 maximumDepth = 256;
    qint64 maximumElementCount = 100000;
    qint64 maximumTextUTF16Units = 20000000;

    bool operator==(const EPUBXMLLimits&) const = default;
};

struct EPUBExtractorConfiguration {
    qint64 maximumArchiveBytes = 104857600;        // the EPUB file
    qint64 maximumEntryCount = 4096;               // ZIP central directory records
    qint64 maximumPathUTF8Bytes = 2048;            // a stored entry name, in bytes
    qint64 maximumCompressedEntryBytes = 67108864; // compressed size of one entry
    qint64 maximumExpandedEntryBytes = 33554432;   // uncompressed size of one entry
    qint64 maximumTotalExpandedBytes = 268435456;  // sum of all uncompressed sizes
    qint64 maximumCompressionRatio = 200;          // uncompressed bytes per compressed byte
    qint64 maximumXMLBytes = 4194304;              // container, package and navigation documents
    qint64 maximumXHTMLBytes = 8388608;            // one spine document
    qint64 maximumCoverBytes = 12582912;           // the cover image
    qint64 maximumSpineItems = 4096;               // spine items
    qint64 maximumExtractedUTF16Units = 20000000;  // text of one section, and of the publication
    qint64 maximumTOCEntries = 4096;               // table of contents entries
    qint64 maximumTOCDepth = 32;                   // nesting of the table of contents
    qint64 maximumTOCLabelUTF16Units = 512;        // one table of contents label
    qint64 maximumXMLDepth = 256;                  // element nesting of any XML document
    qint64 maximumXMLNodeCount = 100000;           // elements of any XML document
    qint64 maximumXMLTextUTF16Units = 20000000;    // character data of any XML document
    // Threads that read spine documents at once; 1 or less reads them one by one on the calling
    // thread. The publication is the same for every count.
    int workers = defaultParallelWorkers();

    EPUBXMLLimits xmlLimits() const { return {maximumXMLDepth, maximumXMLNodeCount, maximumXMLTextUTF16Units}; }

    bool operator==(const EPUBExtractorConfiguration&) const = default;
};

} // namespace lumavoce
