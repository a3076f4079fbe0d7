#pragma once

// The style sheets that a publication's content documents link, handed to the XHTML reader as
// it meets each `link`: the href must name a manifest item of type "text/css" stored as a file
// of at most 131072 bytes, and one document takes at most 262144 bytes of sheets in all.
// Documents mostly link the same few sheets, so each sheet's text is kept by path (within the
// sheet cache's bound) and parsed sheets and compiled colour indexes go through an
// EPUBStylesheetCache. What is kept never changes a result: a sheet not kept is read again.
//
// Threads: one EPUBLinkedStylesheets serves one thread at a time (its cache and the indexes it
// hands out keep scratch space). Documents read in parallel each borrow one from an
// EPUBLinkedStylesheetsPool, which makes one per thread that reads at the same time.

#include "documents/epub/package/epub_package.h"
#include "documents/epub/xhtml/epub_stylesheet_cache.h"
#include "documents/epub/xhtml/epub_xhtml_parser.h"
#include "documents/epub/zip/epub_zip_archive.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumavoce {

class EPUBLinkedStylesheets {
public:
    // Manifest items by archive path; the package parser keeps paths unique.
    using ManifestByPath = QHash<QString, const EPUBManifestItem*>;

    static constexpr qint64 maximumSheetBytes = 131072;
    static constexpr qint64 budgetPerDocument = 262144;

    // Both are read only, and must outlive this value.
    EPUBLinkedStylesheets(const EPUBZIPArchive& archive, const ManifestByPath& manifestByPath);

    // The loader for the document stored at `documentPath`, with a budget of its own. It refers
    // to this value, and is used on this value's thread only.
    EPUBStylesheetLoader loaderFor(const QString& documentPath, const EPUBCancellationCheck& isCancelled);

    EPUBStylesheetCache* cache() { return &m_cache; }

private:
    std::optional<QString> text(const EPUBManifestItem& sheet, const EPUBCancellationCheck& isCancelled);

    const EPUBZIPArchive& m_archive;
    const ManifestByPath& m_manifestByPath;
    QHash<QString, std::optional<QString>> m_textByPath;
    qint64 m_keptUnits = 0;
    EPUBStylesheetCache m_cache;
};

class EPUBLinkedStylesheetsPool {
public:
    // Gives a borrowed value back to the pool when the borrower is done.
    struct GiveBack {
        EPUBLinkedStylesheetsPool* pool = nullptr;
        void operator()(EPUBLinkedStylesheets* stylesheets) const;
    };
    using Loan = std::unique_ptr<EPUBLinkedStylesheets, GiveBack>;

    // The archive and package must outlive the pool; every loan ends before the pool does.
    EPUBLinkedStylesheetsPool(const EPUBZIPArchive& archive, const EPUBPackage& package);

    // A value no other thread holds; safe to call from any thread.
    Loan borrow();

private:
    const EPUBZIPArchive& m_archive;
    EPUBLinkedStylesheets::ManifestByPath m_manifestByPath;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<EPUBLinkedStylesheets>> m_idle;
};

} // namespace lumavoce
