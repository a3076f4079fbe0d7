#pragma once

#include <QString>
#include <QUuid>

namespace lumavoce {

// An identifier as every stored file, database row and cache key writes it: upper-case,
// hyphenated, no braces. One spelling, so names made in different places always match.
inline QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace lumavoce
