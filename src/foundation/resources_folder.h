#pragma once

// Where the application's shipped resources live: the "resources" folder beside the executable
// (the build tree) or "../share/lumavoce" from it (an installation).

#include <QString>

namespace lumavoce {

// The resources folder, cleaned; empty when neither place exists. Needs a QCoreApplication.
QString resourcesFolder();

// `relative` inside the resources folder; empty when there is no resources folder.
QString resourcePath(const QString& relative);

} // namespace lumavoce
