#pragma once

// Opens an address with the desktop's handler (browser, mail program, file manager) through
// QDesktopServices; never through a shell. Tests record the addresses instead.

#include <QList>
#include <QUrl>

namespace lumavoce {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether the desktop accepted the address.
    virtual bool open(const QUrl& url) = 0;

    static UrlOpener& desktop();
};

class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

} // namespace lumavoce
