#pragma once

// What a pack operation fails with: a cancellation, a pack error (whose message the user
// reads), or a file or JSON failure passed on unchanged.

#include "foundation/cancellation.h"
#include "foundation/json.h"
#include "foundation/safe_file.h"
#include "packs/manifest/model_pack_error.h"
#include "packs/manifest/model_pack_receipt.h"

#include <QString>

#include <variant>

namespace lumavoce {

struct ModelPackStoreError {
    std::variant<CancellationError, ModelPackError, SafeFileError, JsonError> value;

    ModelPackStoreError(CancellationError error)
        : value(error)
    {
    }
    ModelPackStoreError(ModelPackError error)
        : value(std::move(error))
    {
    }
    ModelPackStoreError(SafeFileError error)
        : value(std::move(error))
    {
    }
    ModelPackStoreError(JsonError error)
        : value(std::move(error))
    {
    }
    static ModelPackStoreError from(const ModelPackReceipt::ReadError& error);

    bool isCancellation() const { return std::holds_alternative<CancellationError>(value); }
    // The pack error, when it is one.
    const ModelPackError* packError() const { return std::get_if<ModelPackError>(&value); }
    bool isPackError(ModelPackError::Kind kind) const { return packError() && packError()->kind == kind; }

    // The whole sentence shown to the user.
    QString message() const;

    bool operator==(const ModelPackStoreError&) const = default;
};

} // namespace lumavoce
