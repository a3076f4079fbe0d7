/*
 * Resolves an href against the archive path of the document holding it, using the pieces between
 * slashes as a stack that starts with that document's folder. The href is cut into main part and
 * fragment while still encoded, then each is percent-decoded and checked, so that an escape cannot
 * bring in a character the checks refuse. A failed check at any step gives no reference at all.
 */
#include "documents/epub/xml/epub_resource_path.h"

#include "platform/text/control_characters.h"
#include "platform/text/normalization.h"
#include "platform/text/percent_decoding.h"
#include "platform/text/whitespace.h"

#include <QStringList>

namespace lumavoce {

namespace {

constexpr qsizetype maximumFragmentUTF16Units = 2048;

bool holdsBackslash(const QString& text)
{
    return text.contains(QLatin1Char('\\'));
}

} // namespace

std::optional<EPUBResourceReference> resolveResourcePath(const QString& href, const QString& basePath)
{
    const QString trimmed = trimmedText(href);
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('/')) || holdsBackslash(trimmed))
        return std::nullopt;

    // Main part and raw fragment.
    const qsizetype hash = trimmed.indexOf(QLatin1Char('#'));
    // Cut before decoding, so "a%23b" stays a path with a "#" in it.
    QString main = hash < 0 ? trimmed : trimmed.left(hash);
    const std::optional<QString> rawFragment = hash < 0 ? std::nullopt : std::optional<QString>(trimmed.mid(hash + 1));

    // The query is dropped; a main part that is only a query keeps the query's text.
    const qsizetype question = main.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        const QString before = main.left(question);
        main = before.isEmpty() ? main.mid(question + 1) : before;
    }

    const std::optional<QString> decoded = percentDecoded(main);
    if (!decoded || holdsBackslash(*decoded) || containsControlCharacter(*decoded))
        return std::nullopt;

    QStringList pieces;
    if (!decoded->isEmpty()) {
        const QStringList hrefPieces = decoded->split(QLatin1Char('/'), Qt::KeepEmptyParts);
        for (const QString& piece : hrefPieces) {
            // Refuses "a//b", a trailing slash, and a leading slash that was written as "%2F".
            if (piece.isEmpty())
                return std::nullopt;
        }
        if (hrefPieces.first().contains(QLatin1Char(':')))
            return std::nullopt;
        // With base "OEBPS/text/c1.xhtml", "../img/a.png" starts from OEBPS, text; ".." drops
        // text, and the result is "OEBPS/img/a.png".
        pieces = basePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            pieces.removeLast();
        for (const QString& piece : hrefPieces) {
            if (piece == QLatin1String("."))
                continue;
            if (piece == QLatin1String("..")) {
                if (pieces.isEmpty())
                    return std::nullopt;
                pieces.removeLast();
                continue;
            }
            pieces.append(canonicalComposition(piece));
        }
    } else {
        // Only a fragment or a query: the base document itself.
        pieces = basePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    // Reached, for example, by ".." from "text/c1.xhtml", which names the archive root and not an
    // entry.
    if (pieces.isEmpty())
        return std::nullopt;

    EPUBResourceReference reference{pieces.join(QLatin1Char('/')), std::nullopt};
    if (rawFragment && !rawFragment->isEmpty()) {
        const std::optional<QString> fragment = percentDecoded(*rawFragment);
        // The limit applies to the decoded text, and a bad fragment refuses the whole href.
        if (!fragment || fragment->size() > maximumFragmentUTF16Units || containsControlCharacter(*fragment))
            return std::nullopt;
        reference.fragment = canonicalComposition(*fragment);
    }
    return reference;
}

} // namespace lumavoce
