#include "views/toolkit/url_opener.h"

#include <QDesktopServices>

namespace lumavoce {

namespace {

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};

} // namespace

UrlOpener& UrlOpener::desktop()
{
    static DesktopUrlOpener opener; // stateless
    return opener;
}

} // namespace lumavoce
