#pragma once

// Where the application's read-only resources live: a "resources" folder beside the executable
// (build tree), else "../share/lumavoce" relative to it (installed layout).

#include <QString>

namespace lumavoce {

// The resources folder for an executable in executableFolder, cleaned; empty when neither
// candidate is a folder.
QString resourcesFolderBeside(const QString& executableFolder);

// The resources folder of the running application (needs a QCoreApplication); empty when
// neither candidate is a folder.
QString resourcesFolder();

// `relative` inside the resources folder; empty when there is no resources folder.
QString resourcePath(const QString& relative);

} // namespace lumavoce
