#pragma once

// Readers of "META-INF/container.xml" and of the package document. Both run one budgeted parse
// through the safe XML layer; element names are compared as lower-case local names in any
// namespace. Each call is self-contained and synchronous.

#include "documents/epub/model/epub_configuration.h"
#include "documents/epub/model/epub_extraction_error.h"
#include "documents/epub/package/epub_package.h"
#include "foundation/result.h"

#include <QByteArray>
#include <QString>

namespace lumavoce {

class EPUBContainerParser {
public:
    // The archive path of the package document: the first rootfile of the package media type
    // (at most 8 are allowed), resolved from the archive root. Fails with invalidContainer.
    static Result<QString, EPUBExtractionError> packagePath(const QByteArray& container, const EPUBXMLLimits& limits);
};

class EPUBPackageParser {
public:
    // Reads the package document stored at `packagePath` (the base of its hrefs). The fallback
    // title stands in when the package has no usable title. Fails with invalidPackageDocument, or
    // missingSpineResource carrying a spine idref that names no item or repeats an earlier one.
    static Result<EPUBPackage, EPUBExtractionError> parse(const QByteArray& package, const QString& packagePath,
                                                          const QString& fallbackTitle, const EPUBXMLLimits& limits);
};

} // namespace lumavoce
