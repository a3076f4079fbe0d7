#pragma once

// Lets GoogleTest print an EPUBExtractionError as its case and payload.

#include "documents/epub/model/epub_extraction_error.h"

#include <ostream>

namespace lumavoce {

inline void PrintTo(const EPUBExtractionError& error, std::ostream* out)
{
    *out << EPUBExtractionError::kindName(error.kind()) << "(\"" << error.text().toStdString() << "\"";
    if (!error.mediaType().isEmpty())
        *out << ", \"" << error.mediaType().toStdString() << "\"";
    *out << ", " << error.actual() << ", " << error.maximum() << ", method " << error.method() << ")";
}

} // namespace lumavoce
