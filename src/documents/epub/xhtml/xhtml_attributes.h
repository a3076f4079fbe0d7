#pragma once

// Stand-in for the XML layer's attribute map until it lands: qualified name as written to
// value, in document order.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace lumavoce::xhtml {

using XHTMLAttributes = QList<std::pair<QString, QString>>;

std::optional<QString> attributeValue(const XHTMLAttributes& attributes, const QString& name);
std::optional<QString> exactAttributeValue(const XHTMLAttributes& attributes, const QString& key);
QSet<QString> attributeTokens(const std::optional<QString>& value);

} // namespace lumavoce::xhtml
