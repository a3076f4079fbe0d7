/*
 * Reduces a folder path to one comparable text and decides whether two such texts overlap.
 * leaseRootKey makes the path absolute, resolves links in the part that exists, cleans it, then
 * folds composition and case; the conflict tests are plain text comparisons and rely on both sides
 * having gone through it.
 */
#include "packs/store/lease_root_key.h"

#include "platform/text/normalization.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>

namespace lumavoce {

namespace {

// realpath of the longest prefix that exists, with the remaining components appended.
QString resolveExistingPrefix(const QString& absolute)
{
    QString prefix = absolute;
    QString rest;
    for (;;) {
        char resolved[PATH_MAX];
        if (::realpath(QFile::encodeName(prefix).constData(), resolved)) {
            const QString head = QFile::decodeName(resolved);
            if (rest.isEmpty())
                return head;
            return head.endsWith(QLatin1Char('/')) ? head + rest : head + QLatin1Char('/') + rest;
        }
        // Moves the last component from prefix to rest and tries again. If only "/a" exists and
        // links to "/x", "/a/b/c" leaves "c", then "b/c", and returns "/x/b/c".
        const qsizetype slash = prefix.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return absolute;
        const QString last = prefix.mid(slash + 1);
        rest = rest.isEmpty() ? last : last + QLatin1Char('/') + rest;
        prefix = slash == 0 ? QStringLiteral("/") : prefix.left(slash);
    }
}

} // namespace

QString leaseRootKey(const QString& folder)
{
    const QString absolute = QDir::isAbsolutePath(folder) ? folder : QDir::current().absoluteFilePath(folder);
    const QString standardised = QDir::cleanPath(resolveExistingPrefix(absolute));
    // QString::toLower applies Unicode's full case mapping and ignores the locale.
    return canonicalComposition(standardised).toLower();
}

bool leaseKeysConflict(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    const auto inside = [](const QString& inner, const QString& outer) {
        // The root already ends in its separator, so the test below, which looks for "/" just
        // after outer, would miss "/x".
        if (outer == QLatin1String("/"))
            return inner.startsWith(QLatin1Char('/'));
        // With outer "/x/a", the character at index 4 is "/" in "/x/a/b" but "b" in "/x/ab", so
        // only the first lies inside.
        return inner.size() > outer.size() && inner.startsWith(outer) && inner.at(outer.size()) == QLatin1Char('/');
    };
    return inside(a, b) || inside(b, a);
}

bool leaseKeyListsConflict(const QStringList& a, const QStringList& b)
{
    for (const QString& first : a) {
        for (const QString& second : b) {
            if (leaseKeysConflict(first, second))
                return true;
        }
    }
    return false;
}

} // namespace lumavoce
