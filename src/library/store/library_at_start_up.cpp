/*
 * Gathers a snapshot of the store and its services into one value for the start-up repairs.
 * Records and titles are copied in, while the inbox file calls are passed as a pointer into the
 * services.
 */
#include "library/store/library_at_start_up.h"

#include "documents/extraction/document_own_title.h"
#include "library/catalog/included_book_catalog.h"
#include "library/store/app_store.h"

namespace lumavoce {

LibraryAtStartUp libraryAtStartUp(const AppStore& store, StoreServices& services)
{
    LibraryAtStartUp library;
    library.root = store.root();
    // Each record is paired with the bare file name of its managed copy, without the folder.
    for (const DocumentRecord* record : store.documents())
        library.records.append({record->id(), store.managedFileURL(*record).localURL.fileName()});
    library.inboxFolder = store.localImportInbox().directory;
    library.inboxFiles = &services.importSteps().inboxFiles();
    // Starter books are named by the catalogue, as their delivery names them.
    const IncludedBookSource starters = services.includedBooks();
    // A catalogue that does not load leaves the starter titles empty; the rest is still filled in.
    if (auto catalogue = IncludedBookCatalog::load(starters.language, starters.resourcesFolder)) {
        for (const IncludedBook& book : std::as_const(*catalogue))
            library.starterTitles.insert(book.id, book.title);
    }
    library.ownTitle = documentOwnTitle;
    library.now = services.currentDate();
    return library;
}

} // namespace lumavoce
