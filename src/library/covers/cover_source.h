#pragma once

#include "foundation/cancellation.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace lumavoce {

// Where views get a book's cover: PNG bytes, or none when the book has no usable cover. The
// shared DesktopCoverLoader is the real one; tests and screenshots give fixed answers.
class CoverSource {
public:
    virtual ~CoverSource() = default;

    // A cancelled request gives none and leaves nothing behind.
    virtual QCoro::Task<std::optional<QByteArray>> loadCover(QUuid documentID, QUrl url, qint64 expectedBytes,
                                                             CancellationToken token) = 0;
};

} // namespace lumavoce
