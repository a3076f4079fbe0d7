#pragma once

// Text that must be UTF-8 and nothing else: any malformed sequence refuses the whole of it rather
// than being replaced. A leading byte order mark is dropped, as the decoder does by default.

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace lumavoce {

std::optional<QString> strictUTF8(QByteArrayView bytes);

} // namespace lumavoce
