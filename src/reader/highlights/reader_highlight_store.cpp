/*
 * Keeps a book's highlights by loading the whole list, changing it in memory and writing it back
 * whole. Adding, removing and migrating start with load and reach save only when something
 * changed; save loads once more before it writes, so a file that fails the checks blocks them all.
 * removeAll goes past the content checks and can therefore delete a damaged list. Page text is
 * needed only to add or migrate, where a range must match whole characters of its page.
 */
#include "reader/highlights/reader_highlight_store.h"

#include "documents/document_text.h"
#include "planning/text/whitespace_source_migration.h"
#include "platform/text/graphemes.h"
#include "platform/text/whitespace.h"

#include <QDir>
#include <QHash>

#include <optional>

namespace lumavoce {

namespace {

using Kind = ReaderHighlightError::Kind;

ReaderHighlightError error(Kind kind)
{
    return ReaderHighlightError::of(kind);
}

// Failures of the file system that mean "not what the store expects" rather than "could not".
bool isUnsafeKind(SafeFileError::Kind kind)
{
    switch (kind) {
    case SafeFileError::Kind::symbolicLink:
    case SafeFileError::Kind::notRegularFile:
    case SafeFileError::Kind::notDirectory:
    case SafeFileError::Kind::multipleLinks:
    case SafeFileError::Kind::tooLarge:
        return true;
    default:
        return false;
    }
}

// Kinds outside the unsafe group, such as notFound, keep the original error, so its text can reach
// the user.
ReaderHighlightError fromFileError(const SafeFileError& failure)
{
    return isUnsafeKind(failure.kind) ? error(Kind::unsafeStorage) : ReaderHighlightError::fileSystem(failure);
}

// Widens the range to full composed characters and accepts it only if nothing changed. With an
// emoji of two UTF-16 units at 0, the range {0, 1} grows to {0, 2} and is refused.
bool isWholeCharacterRange(const QString& text, const SourceRange& range)
{
    const TextRange asked{static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length)};
    return composedCharacterRange(text, asked) == asked;
}

// The text of `range` on the page when it is a highlight the store may keep there.
std::optional<QString> selectableText(const QString& pageText, const SourceRange& range)
{
    // Length is tested first, so an empty or oversized selection is turned down before any text is
    // copied. The character test comes last, after the substring lookup has succeeded for the
    // range.
    if (range.length < 1 || range.length > ReaderHighlightStore::maximumHighlightLength)
        return std::nullopt;
    auto text = substringOfNSStringRange(pageText, range);
    if (!text || isBlank(*text) || !isWholeCharacterRange(pageText, range))
        return std::nullopt;
    return text;
}

// The rules a decoded list must meet before any operation uses it. The page is not at hand here,
// so the stored text is checked against the range's length but not against the book.
bool isValidEnvelope(const ReaderHighlightEnvelope& envelope, const QUuid& documentID)
{
    if (envelope.version != 1 || envelope.documentID != documentID
        || envelope.highlights.size() > ReaderHighlightStore::maximumHighlights)
        return false;
    // Duplicate ids collapse in the set, so a smaller set reveals them. Removal selects by id and
    // would otherwise drop several highlights at once.
    QSet<QUuid> ids;
    for (const ReaderHighlight& highlight : envelope.highlights)
        ids.insert(highlight.id);
    if (ids.size() != envelope.highlights.size())
        return false;
    for (const ReaderHighlight& highlight : envelope.highlights) {
        // Range lengths and QString sizes both count UTF-16 units, so a range of length 5 must
        // carry exactly 5 units of text.
        if (highlight.documentID != documentID || highlight.pageIndex < 0 || highlight.sourceRange.length < 1
            || highlight.sourceRange.length > ReaderHighlightStore::maximumHighlightLength
            || highlight.sourceRange.length != highlight.sourceText.size() || isBlank(highlight.sourceText)
            || !highlight.createdAt.isValid())
            return false;
    }
    return true;
}

// Repeated page indices shrink the set below the list's size. migrate needs them distinct because
// it looks pages up by index, where a later duplicate would replace the earlier one. An empty list
// passes.
bool hasDistinctPagesOf(const QList<SourcePage>& pages, const QUuid& documentID)
{
    QSet<qint64> indices;
    for (const SourcePage& page : pages) {
        if (page.documentID != documentID)
            return false;
        indices.insert(page.pageIndex);
    }
    return indices.size() == pages.size();
}

} // namespace

// The data folder and, when it exists, the highlights folder in it, both opened without
// following links.
struct ReaderHighlightStore::Folders {
    // Empty when the folder does not exist, which load and removeAll treat as nothing stored
    // rather than as a failure.
    std::optional<SafeDirectory> highlights;
};

ReaderHighlightStore::ReaderHighlightStore(QUrl directory, const FileOperations& operations)
    : m_directory(std::move(directory))
    , m_operations(&operations)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
}

QString ReaderHighlightStore::fileName(const QUuid& documentID)
{
    return documentID.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".highlights.json");
}

// With create false, a missing data folder or highlights folder gives an empty result. With create
// true, only the highlights folder may be made; a missing data folder is an error.
Result<ReaderHighlightStore::Folders, ReaderHighlightError> ReaderHighlightStore::openFolders(bool create) const
{
    // Only a plain local path names the folder.
    if (!m_directory.isLocalFile() || m_directory.hasQuery() || m_directory.hasFragment())
        return fail(error(Kind::unsafeStorage));
    const QString path = QDir::cleanPath(m_directory.toLocalFile());
    // Splits the path so the parent is opened first and the leaf is looked up inside it:
    // "/data/highlights" gives "/data" and "highlights". cleanPath has dropped a trailing slash,
    // so a slash in last place means the root itself, which has no leaf.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (path.contains(QChar(0)) || slash < 0 || slash == path.size() - 1)
        return fail(error(Kind::unsafeStorage));
    // For "/highlights" the slash is at 0 and the text before it is empty, so the root is named
    // explicitly.
    const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QString leaf = path.mid(slash + 1);
    if (leaf == QLatin1String(".."))
        return fail(error(Kind::unsafeStorage));

    auto root = SafeDirectory::openRoot(parent);
    if (!root) {
        if (root.error().kind == SafeFileError::Kind::notFound && !create)
            return Folders{};
        return fail(fromFileError(root.error()));
    }
    root->setOperations(*m_operations);
    auto attributes = root->itemAttributes(leaf);
    // Two layers are tested: the lookup itself succeeded, and it found no such item. A failed
    // lookup skips this block and is reported below.
    if (attributes && !*attributes) {
        if (!create)
            return Folders{};
        // One folder in the existing data folder, owner-only like every folder we make.
        if (auto made = root->openDirectory(leaf, true, ownerOnlyFolderMode); !made)
            return fail(fromFileError(made.error()));
        // Looked up again so that the type test below judges the folder now present, not the
        // earlier empty answer.
        attributes = root->itemAttributes(leaf);
    }
    if (!attributes)
        return fail(ReaderHighlightError::fileSystem(attributes.error()));
    if (!*attributes || (*attributes)->type != ItemAttributes::Type::directory)
        return fail(error(Kind::unsafeStorage));
    auto folder = root->openDirectory(leaf);
    if (!folder)
        return fail(fromFileError(folder.error()));
    return Folders{std::move(*folder)};
}

// Absence at any stage yields an empty list, while a present file must pass the attribute, read
// and content checks in that order.
Result<QList<ReaderHighlight>, ReaderHighlightError> ReaderHighlightStore::load(const QUuid& documentID) const
{
    auto folders = openFolders(false);
    if (!folders)
        return folders.failure();
    if (!folders->highlights)
        return QList<ReaderHighlight>();
    const SafeDirectory& folder = *folders->highlights;
    const QString name = fileName(documentID);
    auto attributes = folder.itemAttributes(name);
    if (!attributes)
        return fail(ReaderHighlightError::fileSystem(attributes.error()));
    if (!*attributes)
        return QList<ReaderHighlight>();
    if ((*attributes)->type != ItemAttributes::Type::regularFile || (*attributes)->links != 1
        || (*attributes)->size > maximumFileBytes)
        return fail(error(Kind::unsafeStorage));
    // The check above is repeated on the descriptor that is read: nothing swapped in between is
    // followed or read past the cap.
    auto read = folder.readFile(name, FileReadOptions{maximumFileBytes, LinkPolicy::singleLink, false});
    if (!read) {
        // The file can disappear between the attribute check and the read; that counts as absent
        // too.
        if (read.error().kind == SafeFileError::Kind::notFound)
            return QList<ReaderHighlight>();
        return fail(fromFileError(read.error()));
    }
    auto envelope = decodeJson<ReaderHighlightEnvelope>(read->bytes);
    if (!envelope || !isValidEnvelope(*envelope, documentID))
        return fail(error(Kind::damagedStorage));
    return envelope->highlights;
}

// The selection is checked against the page before the disk is touched, and the text stored is the
// page's own, cut out by the range.
Result<QList<ReaderHighlight>, ReaderHighlightError> ReaderHighlightStore::add(const QUuid& documentID,
                                                                               const SourcePage& page,
                                                                               const SourceRange& range)
{
    if (page.documentID != documentID || page.pageIndex < 0)
        return fail(error(Kind::invalidSelection));
    const auto text = selectableText(page.canonicalText, range);
    if (!text)
        return fail(error(Kind::invalidSelection));
    auto highlights = load(documentID);
    if (!highlights)
        return highlights.failure();
    // Comes before the limit test, so choosing an existing highlight again still succeeds when the
    // list is full.
    for (const ReaderHighlight& stored : *highlights) {
        if (stored.pageIndex == page.pageIndex && stored.sourceRange == range && stored.sourceText == *text)
            return highlights;
    }
    // With 1999 stored, one more is accepted and makes 2000, the largest list load will take; at
    // 2000 the addition is refused.
    if (highlights->size() >= maximumHighlights)
        return fail(error(Kind::limitReached));
    highlights->append(ReaderHighlight{QUuid::createUuid(), documentID, page.pageIndex, range, *text, m_now()});
    if (auto saved = save(*highlights, documentID); !saved)
        return saved.failure();
    return highlights;
}

Result<QList<ReaderHighlight>, ReaderHighlightError> ReaderHighlightStore::remove(const QSet<QUuid>& ids,
                                                                                  const QUuid& documentID)
{
    auto highlights = load(documentID);
    if (!highlights)
        return highlights.failure();
    QList<ReaderHighlight> kept;
    for (const ReaderHighlight& highlight : *highlights) {
        if (!ids.contains(highlight.id))
            kept.append(highlight);
    }
    // An equal count means no id matched. If the last highlight is removed, an empty list is saved
    // and the file stays.
    if (kept.size() == highlights->size())
        return highlights;
    if (auto saved = save(kept, documentID); !saved)
        return saved.failure();
    return kept;
}

// Works highlight by highlight: one that cannot be carried over with certainty keeps its old range
// and text, and the others still move. Page lists that belong to another book or repeat an index
// leave everything unchanged and report success.
Status<ReaderHighlightError> ReaderHighlightStore::migrate(const QUuid& documentID, const QList<SourcePage>& oldPages,
                                                           const QList<SourcePage>& newPages)
{
    auto highlights = load(documentID);
    if (!highlights)
        return highlights.failure();
    if (highlights->isEmpty() || !hasDistinctPagesOf(oldPages, documentID) || !hasDistinctPagesOf(newPages, documentID))
        return success();

    // The hashes hold pointers into the caller's lists, which stay unmodified for the length of
    // this call.
    QHash<qint64, const SourcePage*> oldByIndex;
    for (const SourcePage& page : oldPages)
        oldByIndex.insert(page.pageIndex, &page);
    QHash<qint64, const SourcePage*> newByIndex;
    QHash<qint64, WhitespaceSourceMigration> migrations;
    for (const SourcePage& page : newPages) {
        newByIndex.insert(page.pageIndex, &page);
        const SourcePage* old = oldByIndex.value(page.pageIndex);
        // New pages without an old counterpart, or with identical text, get no migration, so their
        // highlights are skipped in the loop below.
        if (!old || old->canonicalText == page.canonicalText)
            continue;
        if (auto migration = WhitespaceSourceMigration::make(old->canonicalText, page.canonicalText))
            migrations.insert(page.pageIndex, *migration);
    }

    QList<ReaderHighlight> rewritten = *highlights;
    for (ReaderHighlight& highlight : rewritten) {
        const SourcePage* old = oldByIndex.value(highlight.pageIndex);
        const SourcePage* fresh = newByIndex.value(highlight.pageIndex);
        const auto migration = migrations.constFind(highlight.pageIndex);
        if (!old || !fresh || migration == migrations.constEnd() || old->documentID != highlight.documentID
            || highlight.sourceRange.length < 1)
            continue;
        // The stored text must still be what the old page shows at that range; otherwise the range
        // is no reliable starting point for mapping.
        const auto oldText = substringOfNSStringRange(old->canonicalText, highlight.sourceRange);
        if (!oldText || *oldText != highlight.sourceText
            || !isWholeCharacterRange(old->canonicalText, highlight.sourceRange))
            continue;
        // A mapped range above the maximum length would make the saved list fail validation on the
        // next load.
        const auto mapped = migration->migrate(highlight.sourceRange);
        if (!mapped || mapped->length > maximumHighlightLength)
            continue;
        const auto newText = substringOfNSStringRange(fresh->canonicalText, *mapped);
        if (!newText)
            continue;
        // Range and text change together to keep their lengths equal: if 4 units map to 3, the
        // text becomes the 3 units on the new page.
        highlight.sourceRange = *mapped;
        highlight.sourceText = *newText;
    }
    // Written at most once, after all highlights have been handled, so the file holds either the
    // old list or the complete new one.
    if (rewritten == *highlights)
        return success();
    return save(rewritten, documentID);
}

Status<ReaderHighlightError> ReaderHighlightStore::removeAll(const QUuid& documentID)
{
    auto folders = openFolders(false);
    if (!folders)
        return folders.failure();
    if (!folders->highlights)
        return success();
    const QString name = fileName(documentID);
    auto attributes = folders->highlights->itemAttributes(name);
    if (!attributes)
        return fail(ReaderHighlightError::fileSystem(attributes.error()));
    if (!*attributes)
        return success();
    // Size is not tested here as it is in load, so a file too large to be read can still be
    // deleted.
    if ((*attributes)->type != ItemAttributes::Type::regularFile || (*attributes)->links != 1)
        return fail(error(Kind::unsafeStorage));
    if (auto removed = folders->highlights->removeFile(name); !removed)
        return fail(ReaderHighlightError::fileSystem(removed.error()));
    return success();
}

// The list passed in is not validated, so callers must supply one that load would accept: distinct
// ids, this book's id throughout and lengths that match.
Status<ReaderHighlightError> ReaderHighlightStore::save(const QList<ReaderHighlight>& highlights,
                                                        const QUuid& documentID)
{
    // An unsafe or damaged file stops the save: it is never written over.
    if (auto existing = load(documentID); !existing)
        return existing.failure();
    // The limit applies to the encoded bytes, so long passages can reach it well before 2000
    // highlights. Exactly 4194304 bytes still fit, the same bound load uses.
    const QByteArray bytes = encodeJson(ReaderHighlightEnvelope{1, documentID, highlights});
    if (bytes.size() > maximumFileBytes)
        return fail(error(Kind::limitReached));
    // Opened with create only after the size test, so a refused list does not leave a new folder
    // behind.
    auto folders = openFolders(true);
    if (!folders)
        return folders.failure();
    if (!folders->highlights)
        return fail(error(Kind::unsafeStorage));
    if (auto written = folders->highlights->writeFileAtomically(fileName(documentID), bytes); !written)
        return fail(ReaderHighlightError::fileSystem(written.error()));
    return success();
}

} // namespace lumavoce
