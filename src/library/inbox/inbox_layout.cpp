/*
 * Builds and recognizes the inbox's item names, and cuts text at character boundaries.
 */
#include "library/inbox/inbox_layout.h"

#include "foundation/uuid_text.h"
#include "platform/text/graphemes.h"

namespace lumavoce::inbox {

QString entryName(const QUuid& id)
{
    return uuidText(id);
}

QString cancelledEntryName(const QUuid& id)
{
    return entryName(id) + cancelledSuffix;
}

QString stagingFolderName(const QUuid& id)
{
    return QLatin1Char('.') + entryName(id) + stagingSuffix;
}

QString documentFileName(const QString& extension)
{
    return QStringLiteral("document.") + extension;
}

std::optional<QUuid> exactEntryID(const QString& text)
{
    const QUuid id = QUuid::fromString(text);
    // Parsing also accepts other spellings, such as lower case or braces. Rebuilding the name and
    // comparing it refuses those, so one identifier has one folder name.
    if (entryName(id) != text)
        return std::nullopt;
    return id;
}

bool isStagingName(const QString& name)
{
    return name.startsWith(QLatin1Char('.')) && name.endsWith(stagingSuffix);
}

QString leadingCharacters(const QString& text, qsizetype count)
{
    const std::vector<qsizetype> boundaries = composedCharacterBoundaries(text);
    // The boundaries include start and end: "abc" gives 0, 1, 2, 3, hence 3 characters, and a
    // count of 2 cuts at boundary 2.
    const auto characters = static_cast<qsizetype>(boundaries.size()) - 1;
    return characters <= count ? text : text.left(boundaries[static_cast<size_t>(count)]);
}

} // namespace lumavoce::inbox
