#include "foundation/resources_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lumavoce {

QString resourcesFolder()
{
    const QString executableFolder = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {executableFolder + QStringLiteral("/resources"), executableFolder + QStringLiteral("/../share/lumavoce")}) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return {};
}

QString resourcePath(const QString& relative)
{
    const QString folder = resourcesFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + relative;
}

} // namespace lumavoce
