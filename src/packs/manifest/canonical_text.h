#pragma once

// Texts read from pack descriptors compare by canonical equivalence: a name written with a
// precomposed letter equals the same name written with a base letter and a combining mark.

#include <QString>

namespace lumavoce {

inline bool canonicallyEqual(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace lumavoce
