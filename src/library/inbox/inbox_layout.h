#pragma once

// The names and limits of the import inbox folder.
//
// The root holds ".lock", published entries (ID, upper-case UUID text), cancelled entries
// (ID + ".cancelled") and the staging folders of adds in progress or interrupted
// ("." + ID + ".staging"). An entry folder holds exactly "entry.json" and "document.pdf" or
// "document.epub".

#include <QString>
#include <QUuid>

#include <optional>

namespace lumavoce::inbox {

inline constexpr qint64 maximumDocumentBytes = 104857600;
inline constexpr qint64 maximumTotalBytes = 524288000;
inline constexpr int maximumEntriesBeforeAdd = 99;
inline constexpr qint64 maximumDescriptionBytes = 8192;
inline constexpr int maximumRootItems = 201;
inline constexpr qsizetype maximumLastErrorCharacters = 512;
inline constexpr qsizetype maximumFilenameBaseCharacters = 180;

inline const QString descriptionFileName = QStringLiteral("entry.json");
inline const QString cancelledSuffix = QStringLiteral(".cancelled");
inline const QString stagingSuffix = QStringLiteral(".staging");
inline const QString cancellationMessage =
    QStringLiteral("Import cancelled while clearing reading data. Retry to add this retained copy.");

// Upper-case canonical UUID text, as entry folders and descriptions name it.
QString entryName(const QUuid& id);
QString cancelledEntryName(const QUuid& id);
QString stagingFolderName(const QUuid& id);
// "document." + extension.
QString documentFileName(const QString& extension);
// The identifier whose canonical upper-case text is exactly `text`.
std::optional<QUuid> exactEntryID(const QString& text);
bool isStagingName(const QString& name);
// The first `count` characters (composed character sequences) of `text`.
QString leadingCharacters(const QString& text, qsizetype count);

} // namespace lumavoce::inbox
