#pragma once

// Puts notice documents into a read-only QPlainTextEdit, which lays out only what scrolls into
// view: each title in the headline font, then its text verbatim (inserted as plain text, never
// interpreted as markup) in the 12-pixel monospaced font, a blank line between documents.

#include "services/notices/desktop_bundled_notices.h"

#include <QFont>
#include <QList>

class QPlainTextEdit;

namespace lumavoce {

QFont noticeTextFont();

// Replaces the viewer's contents with `documents`, in order.
void showNoticeDocuments(QPlainTextEdit& viewer, const QList<DesktopNoticeDocument>& documents);

} // namespace lumavoce
