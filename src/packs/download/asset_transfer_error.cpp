/*
 * Picks the sentence for whichever alternative the error holds: a network error's stored message
 * field, the others' message() result.
 */
#include "packs/download/asset_transfer_error.h"

namespace lumavoce {

QString messageOf(const AssetTransferError& error)
{
    return std::visit(
        [](const auto& each) -> QString {
            if constexpr (std::is_same_v<std::decay_t<decltype(each)>, AssetNetworkError>)
                return each.message;
            else
                return each.message();
        },
        error);
}

} // namespace lumavoce
