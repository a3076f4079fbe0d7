/*
 * Folds every field that equality compares into one seed, so the hash follows the document's whole
 * content.
 */
#include "documents/extracted_document.h"

namespace lumavoce {

size_t qHash(const ExtractedDocument& document, size_t seed) noexcept
{
    seed = qHashMulti(seed, document.document, document.canonicalText, document.quality, document.extractionVersion);
    seed = qHashRange(document.pages.begin(), document.pages.end(), seed);
    // Presence is mixed in separately, so absence also leaves its mark.
    seed = ::qHash(document.languageMetadata.has_value(), seed);
    if (document.languageMetadata)
        seed = qHash(*document.languageMetadata, seed);
    return seed;
}

} // namespace lumavoce
