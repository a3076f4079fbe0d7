/*
 * Turns the kind of a store failure into a fixed English sentence. The detail text is left out, so
 * a caller that wants the database's own text or the path has to read that field itself.
 */
#include "library/model/model_store_error.h"

namespace lumavoce {

QString ModelStoreError::message() const
{
    switch (kind) {
    case Kind::linkedFile:
        return QStringLiteral("The library store is a link, not a file of its own.");
    case Kind::notRegularFile:
        return QStringLiteral("The library store is not a regular file.");
    case Kind::notDatabase:
        return QStringLiteral("The library store is not a readable library database.");
    case Kind::emptyFile:
        return QStringLiteral("The library store is empty.");
    case Kind::foreignSchema:
        return QStringLiteral("The library store holds data of another kind.");
    case Kind::invalidRecord:
        return QStringLiteral("The library store holds a record that cannot be read.");
    case Kind::duplicateID:
        return QStringLiteral("The library already holds a book with this identifier.");
    case Kind::storageFull:
        return QStringLiteral("The library store is full.");
    // Leaves the switch for the general sentence below, which a default-constructed error also
    // gets, since its kind starts as databaseFailure.
    case Kind::databaseFailure:
        break;
    }
    return QStringLiteral("The library store could not be used.");
}

} // namespace lumavoce
