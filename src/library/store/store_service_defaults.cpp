// The answers of the service interfaces that a factory need not give itself.

#include "library/store/store_services.h"

#include "library/model/model_context.h"

namespace lumavoce {

namespace {

StoreServiceError serviceError(const ManagedStorageError& error)
{
    if (const auto* refusal = std::get_if<StorageRecoveryError>(&error))
        return StoreServiceError{*refusal == StorageRecoveryError::unsafeManagedDirectory
                                     ? QStringLiteral("unsafeManagedDirectory")
                                     : QStringLiteral("quarantineCollision")};
    return StoreServiceError{std::get<SafeFileError>(error).message()};
}

} // namespace

Status<StoreServiceError> StartUpRepairs::finishPendingRemovals(const ModelContext& context,
                                                                const LibraryAtStartUp& library)
{
    if (auto finished = lumavoce::finishPendingRemovals(library.root, recordedCopies(library, context)); !finished)
        return fail(serviceError(finished.error()));
    return success();
}

StartUpRecovery StartUpRepairs::recoverInterruptedImports(ModelContext& context, const LibraryAtStartUp& library)
{
    return recoverAtStartUp(context, library);
}

StartUpRepairs& StoreServices::startUpRepairs()
{
    // Holds no state: one serves every store.
    static StartUpRepairs standard;
    return standard;
}

} // namespace lumavoce
