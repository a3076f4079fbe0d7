#pragma once

// Whether the windows follow the desktop's light or dark look or force one, stored under the
// raw texts.

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

enum class AppAppearance {
    system, // follow the desktop
    light,
    dark,
};

// "system", "light", "dark"; also each case's identifier.
QString rawValue(AppAppearance appearance);
// Exactly the three raw texts (case-sensitive); anything else is no appearance.
std::optional<AppAppearance> appAppearance(const QString& rawValue);
// Every case, in the order above.
QList<AppAppearance> allAppAppearances();

} // namespace lumavoce
