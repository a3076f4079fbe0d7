#pragma once

// What a pinned asset's transfer can end with besides its running total.

#include "foundation/cancellation.h"
#include "foundation/safe_file.h"
#include "packs/manifest/model_pack_error.h"

#include <QNetworkReply>
#include <QString>

#include <variant>

namespace lumavoce {

// A failure of the network layer (no connection, TLS, a dropped connection), as it reported it.
struct AssetNetworkError {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString message;
    bool operator==(const AssetNetworkError&) const = default;
};

// A pack error naming the asset; the destination file's own failure (creating, writing,
// flushing or closing it); the network's; or the caller's cancellation.
using AssetTransferError = std::variant<ModelPackError, SafeFileError, AssetNetworkError, CancellationError>;

// The sentence to show for any of them.
QString messageOf(const AssetTransferError& error);

} // namespace lumavoce
