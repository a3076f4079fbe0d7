#pragma once

// Unicode normalisation forms and comparison under canonical equivalence.

#include <QString>

namespace lumavoce {

QString canonicalComposition(const QString& text);       // NFC
QString canonicalDecomposition(const QString& text);     // NFD
QString compatibilityComposition(const QString& text);   // NFKC
QString compatibilityDecomposition(const QString& text); // NFKD
bool isCanonicallyComposed(const QString& text);         // already NFC

// Texts compare equal when their NFD forms are equal, so a precomposed é and e + U+0301 are
// equal although their lengths differ.
bool isCanonicallyEquivalent(const QString& a, const QString& b);
// Three-way comparison of the NFD forms by code point (<0, 0, >0).
int compareCanonically(const QString& a, const QString& b);

} // namespace lumavoce
