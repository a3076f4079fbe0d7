/*
 * Checks relative paths and joins them to folders as text alone, without touching the file system.
 */
#include "foundation/posix_calls.h"

namespace lumavoce::posix {

std::optional<QStringList> plainComponents(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.contains(QChar(0)))
        return std::nullopt;
    // The split keeps empty parts, so "a//b" and "a/" both yield one and are refused below.
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
    }
    return parts;
}

QString joinedPath(const QString& folder, const QString& relative)
{
    if (folder.isEmpty())
        return relative;
    if (relative.isEmpty())
        return folder;
    return childPath(folder, relative);
}

QString childPath(const QString& folder, const QString& leaf)
{
    // The root already ends in a slash: "/" and "a" give "/a".
    return folder.endsWith(QLatin1Char('/')) ? folder + leaf : folder + QLatin1Char('/') + leaf;
}

} // namespace lumavoce::posix
