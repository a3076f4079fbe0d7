/*
 * Both functions visit a variant: from() rewraps whichever error a receipt read gave, and
 * message() asks the held error for its text.
 */
#include "packs/store/model_pack_store_error.h"

namespace lumavoce {

ModelPackStoreError ModelPackStoreError::from(const ModelPackReceipt::ReadError& error)
{
    return std::visit([](const auto& inner) { return ModelPackStoreError(inner); }, error);
}

QString ModelPackStoreError::message() const
{
    return std::visit([](const auto& inner) { return inner.message(); }, value);
}

} // namespace lumavoce
