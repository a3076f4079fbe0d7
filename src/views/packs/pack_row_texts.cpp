#include "views/packs/pack_row_texts.h"

#include "foundation/localized_text.h"

namespace lumavoce::packRowText {

namespace {
QString text(const char* english)
{
    return localizedAppString(QString::fromUtf8(english));
}
} // namespace

QString install()
{
    return text("Install");
}
QString cancel()
{
    return text("Cancel");
}
QString installed()
{
    return text("Installed");
}
QString remove()
{
    return text("Remove\u2026");
}
QString options()
{
    return text("Language pack options");
}
QString licensesAndNotices()
{
    return text("Licenses and notices");
}
QString exportPack()
{
    return text("Export pack and licenses\u2026");
}
QString installingAccessibleName()
{
    return text("Installing language pack");
}
QString preparingCopy()
{
    return text("Preparing reusable copy\u2026");
}
QString exportFailed()
{
    return text("The reusable copy could not be prepared. Check available storage and try again.");
}
QString removeQuestion()
{
    return text("Remove this installed language pack?");
}
QString removeAction()
{
    return text("Remove pack");
}
QString removeMessage()
{
    return text("You can install it again. Your books and reading positions are kept.");
}
QString exportHeading()
{
    return text("Export pack and licenses");
}
QString exportExplanation()
{
    return text("Export creates an unencrypted ZIP of the language pack and its notices, never your books or reading "
                "history. Third-party licenses remain included.");
}
QString shareCopy()
{
    return text("Share reusable copy");
}
QString showInFileManager()
{
    return text("Show in File Manager");
}
QString copySaveFailed()
{
    return text("The copy could not be saved. Choose another place and try again.");
}

} // namespace lumavoce::packRowText
