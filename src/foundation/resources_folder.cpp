/*
 * Probes two places relative to the executable and uses the first real folder as the base of
 * resource paths, looking again at every call.
 */
#include "foundation/resources_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lumavoce {

QString resourcesFolderBeside(const QString& executableFolder)
{
    if (executableFolder.isEmpty())
        return {};
    for (const QString& candidate :
         {executableFolder + QStringLiteral("/resources"), executableFolder + QStringLiteral("/../share/lumavoce")}) {
        // isDir() follows links, so a linked folder counts; a plain file of that name is passed
        // over.
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return {};
}

QString resourcesFolder()
{
    return resourcesFolderBeside(QCoreApplication::applicationDirPath());
}

QString resourcePath(const QString& relative)
{
    const QString folder = resourcesFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + relative;
}

} // namespace lumavoce
