// Starter-book delivery: the interface language's two books from the resources become library
// books (managed copy and record, no plan: that is made on first opening), once per library.

#include "foundation/localized_text.h"
#include "library/catalog/included_book_deliveries.h"
#include "library/model/model_context.h"
#include "library/store/imports/library_imports.h"
#include "library/store/imports/detached_work.h"
#include "foundation/event_loop_yield.h"

#include <QPointer>

namespace lumavoce {

namespace {

QString includedBooksStartFailureMessage()
{
    return QStringLiteral("The included books could not be added. Try again from Settings.");
}

// The looked-up text shown when one book could not be added.
QString includedBookFailureMessage()
{
    return localizedAppString(
        QStringLiteral("The included books could not be added. You can try again from Settings."));
}

} // namespace

void LibraryImports::deliverIncludedBooksIfNeeded()
{
    // With no preference store, or with the key unset, the books count as not installed and the
    // delivery runs.
    if (m_parts.preferences && m_parts.preferences->boolean(IncludedBookCatalog::installedKey).value_or(false))
        return;
    deliverIncludedBooks(true);
}

void LibraryImports::deliverIncludedBooks(bool skipDelivered)
{
    if (m_host.isImporting())
        return;
    // Set in the same call as the check above, with no suspension in between, so a second call
    // cannot start another delivery.
    m_host.setIsImporting(true);
    const qint64 generation = m_bookkeeping.generation();
    // The object may be destroyed while the task waits, so the task holds a QPointer instead of a
    // bare this.
    const QPointer<LibraryImports> weak(this);
    m_host.runningOperation() = StoreOperation::start(
        [weak, skipDelivered, generation](CancellationToken token) -> QCoro::Task<Status<CancellationError>> {
            // Starts from the event loop, once `operation` holds this task.
            EventLoopYield started;
            co_await started;
            if (weak) {
                auto running = weak->installIncludedBooks(skipDelivered, generation, token);
                co_await std::move(running);
            }
            // The task succeeds even when books failed; failures reach the user through the host's
            // message.
            co_return success();
        });
}

QCoro::Task<void> LibraryImports::installIncludedBooks(bool skipDelivered, qint64 generation, CancellationToken token)
{
    // Checked after the awaits below, before any member or any of the lambdas is touched, since
    // those reach members through this.
    const QPointer<LibraryImports> weak(this);
    const IncludedBookSource source = m_services.includedBooks();
    ImportStepServices services = stepServices();
    PreferenceStore* defaults = m_parts.preferences.get();
    const auto superseded = [&] { return !m_bookkeeping.isCurrent(generation); };
    // Asked again after each wait, because a cancellation or a new generation can arrive while the
    // coroutine is suspended.
    const auto current = [&] { return !token.isCancelled() && !superseded(); };
    const auto finish = [&] { endOperation(token); };

    // 1. Choose.
    auto loaded = IncludedBookCatalog::load(source.language, source.resourcesFolder);
    if (!loaded || !current()) {
        if (!token.isCancelled())
            m_host.setMessage(includedBooksStartFailureMessage());
        // Hands the store's task back so that the queue can go on; needed on each exit where the
        // object still exists.
        finish();
        co_return;
    }
    QList<IncludedBook> chosen = *loaded;
    if (skipDelivered)
        chosen = IncludedBookCatalog::undeliveredBooks(defaults, chosen);

    // 2. Compare with the library.
    const auto inLibrary = [&](const QUuid& id) {
        return std::any_of(m_host.documents().cbegin(), m_host.documents().cend(),
                           [&](const DocumentRecord* record) { return record->id() == id; });
    };
    QList<IncludedBook> missing;
    for (const IncludedBook& book : std::as_const(chosen)) {
        // A book already present needs no copy but is still recorded, so a later skipping run does
        // not bring it back once it is removed.
        if (inLibrary(book.id))
            IncludedBookCatalog::recordDelivered(book.id, defaults);
        else
            missing.append(book);
    }

    // 3. Take the pinned earlier samples out.
    bool complete = true;
    // Collected before testing, because the loop below awaits and removes documents while the
    // host's list may change. The title only narrows the choice; the pins decide.
    QList<ManagedDocument> candidates;
    for (const DocumentRecord* record : std::as_const(m_host.documents())) {
        if (record->displayName() == IncludedBookCatalog::legacySampleTitle)
            candidates.append(m_host.managedFileURL(*record));
    }
    for (const ManagedDocument& candidate : std::as_const(candidates)) {
        auto test = runDetached([candidate, pins = source.legacySamplePins] {
            return IncludedBookCatalog::isLegacySample(candidate, pins);
        });
        const bool isSample = co_await std::move(test);
        if (!weak)
            co_return;
        if (!current()) {
            complete = false;
            break;
        }
        if (!isSample)
            continue;
        // Looked up again by id, since the record may have gone during the test; then there is
        // nothing to remove.
        const auto record = std::find_if(m_host.documents().cbegin(), m_host.documents().cend(),
                                         [&](const DocumentRecord* r) { return r->id() == candidate.id; });
        if (record == m_host.documents().cend())
            continue;
        m_host.removeDocument(*record);
        // removeDocument() returns nothing, so a record still listed is the sign of failure. The
        // installed key then stays unset and the next start tries again.
        if (inLibrary(candidate.id))
            complete = false;
    }

    // 4-5. Deliver each missing book; a failure costs that book only.
    for (const IncludedBook& book : std::as_const(missing)) {
        // These three decide the clean-up. If the copy succeeds but the save fails, copy is set
        // and saved is false, so the file is removed. If only the reload fails, saved is true and
        // the file stays, because the saved record needs it.
        std::optional<ManagedDocument> copy;
        bool saved = false;
        bool delivered = false;
        // Once the run is stopped, each remaining book skips the work and only marks the run
        // incomplete, without a message.
        if (current()) {
            auto verification = runDetached(
                [folder = source.resourcesFolder, book] { return IncludedBookCatalog::verifiedData(folder, book); });
            auto verified = co_await std::move(verification);
            if (!weak)
                co_return;
            if (verified && current()) {
                // A copy of this very book left by a delivery that stopped before its record was
                // saved is replaced; other bytes in its place are kept and the copy refuses them.
                auto leftover = replaceableLeftoverCopy(
                    book.id, pathExtension(QUrl::fromLocalFile(*verified)).toLower(), book.sha256, book.byteCount);
                auto checked = co_await std::move(leftover);
                if (!weak)
                    co_return;
                if (checked) {
                    auto removal = m_services.importSteps().removeFailedFiles(services, *checked);
                    co_await std::move(removal);
                    if (!weak)
                        co_return;
                }
                auto importing = m_services.importSteps().copyIncludedBook(services, *verified, book.id, book.sha256);
                auto imported = co_await std::move(importing);
                if (!weak)
                    co_return;
                // Kept even when the run was stopped during the copy, so that the clean-up below
                // finds the file.
                if (imported)
                    copy = *imported;
                if (imported && current()) {
                    auto record = std::make_unique<DocumentRecord>(book.id, book.title, copy->localURL.fileName(),
                                                                   copy->importedAt, copy->fileSizeBytes);
                    record->setAuthor(book.author);
                    ImportSteps& steps = m_services.importSteps();
                    // The save is tried only after a successful insert. If either fails, the
                    // rollback keeps a later save from writing this record.
                    if (auto inserted = m_parts.context.insert(std::move(record)); inserted && steps.save(services)) {
                        saved = true;
                        // Recorded before the reload: the book is already saved, so a failed
                        // reload must not make it count as undelivered.
                        IncludedBookCatalog::recordDelivered(book.id, defaults);
                        delivered = steps.reload(services).hasValue();
                    } else {
                        m_parts.context.rollback();
                    }
                }
            }
        }
        if (delivered)
            continue;

        // A failed book: an unsaved copy goes again; the text only while the run is current.
        if (copy && !saved) {
            auto removal = m_services.importSteps().removeFailedFiles(services, *copy);
            [[maybe_unused]] const bool removed = co_await std::move(removal);
            if (!weak)
                co_return;
        }
        if (current())
            m_host.setMessage(includedBookFailureMessage());
        complete = false;
    }

    // 6. Finished only when nothing failed and the run was not stopped.
    if (complete && current() && defaults)
        defaults->setValue(IncludedBookCatalog::installedKey, true);
    // Reached by incomplete and stopped runs too, after the installed key has been settled.
    finish();
}

} // namespace lumavoce
