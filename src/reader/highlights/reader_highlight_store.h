#pragma once

// Each book's highlights in one JSON file of its own, "<lower-case book id>.highlights.json" in
// the highlights folder.
//
// Every operation reads the file again; nothing is cached. A folder or file of the wrong kind (a
// link, a folder, a second hard link, more than 4 MiB on disk) is `unsafeStorage`, content that
// is no valid list for the book `damagedStorage`; either way the file is left as it is and
// nothing is written over it. Writes are atomic (temporary file, fsync, rename, fsync of the
// folder). A missing folder or file is an empty list; the first save creates the folder.
//
// Synchronous and blocking, with no lock of its own: its callers run it on the GUI thread, so
// the operations on one book never interleave.

#include "documents/source_page.h"
#include "documents/source_range.h"
#include "foundation/file_operations.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "reader/highlights/reader_highlight.h"
#include "reader/highlights/reader_highlight_error.h"

#include <QList>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>

namespace lumavoce {

class ReaderHighlightStore {
public:
    static constexpr qint64 maximumFileBytes = 4194304;
    static constexpr qsizetype maximumHighlights = 2000;
    static constexpr qint64 maximumHighlightLength = 32768;

    // `directory`: the highlights folder (a local-file URL) inside an existing data folder.
    // `operations`, which must outlive the store, lets tests fail single steps of a write.
    explicit ReaderHighlightStore(QUrl directory, const FileOperations& operations = FileOperations::system());

    const QUrl& directory() const { return m_directory; }
    static QString fileName(const QUuid& documentID);

    Result<QList<ReaderHighlight>, ReaderHighlightError> load(const QUuid& documentID) const;
    // The book's highlights after adding the selection `range` of `page`; an identical highlight
    // (page, range and text) already stored gives the list unchanged without writing.
    Result<QList<ReaderHighlight>, ReaderHighlightError> add(const QUuid& documentID, const SourcePage& page,
                                                             const SourceRange& range);
    // The highlights left; nothing is written when none of `ids` is stored.
    Result<QList<ReaderHighlight>, ReaderHighlightError> remove(const QSet<QUuid>& ids, const QUuid& documentID);
    // Carries highlights across pages that were extracted again and differ in whitespace only.
    Status<ReaderHighlightError> migrate(const QUuid& documentID, const QList<SourcePage>& oldPages,
                                         const QList<SourcePage>& newPages);
    // Deletes the book's file (a regular file with one link) without reading it.
    Status<ReaderHighlightError> removeAll(const QUuid& documentID);
    Status<ReaderHighlightError> save(const QList<ReaderHighlight>& highlights, const QUuid& documentID);

    // The clock that stamps new highlights (tests fix it).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

private:
    struct Folders;
    Result<Folders, ReaderHighlightError> openFolders(bool create) const;

    QUrl m_directory;
    const FileOperations* m_operations;
    std::function<QDateTime()> m_now;
};

} // namespace lumavoce
