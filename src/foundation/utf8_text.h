#pragma once

// Text that must be UTF-8 and nothing else: any malformed sequence refuses the whole of it rather
// than being replaced. A leading byte order mark is dropped, as the decoder does by default.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumavoce {

std::optional<QString> strictUTF8(QByteArrayView bytes);

// The length of `text` written as UTF-8, without writing it: what limits on stored or parsed bytes
// are measured in. A lone surrogate counts 3 bytes, the size of the replacement character U+FFFD,
// so the count never falls below what a writer puts in its place.
qint64 utf8Length(QStringView text);

} // namespace lumavoce
