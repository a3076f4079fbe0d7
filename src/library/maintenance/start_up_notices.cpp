/*
 * Builds the English notices shown after start-up from the counts and paths that the repairs hand
 * in. None of the functions keeps state or reads a file. recoveryMessage and
 * unreadableRecordsMessage also decide whether there is anything to say, while the other counted
 * texts leave that to the caller, as recoverAtStartUp does before it appends one.
 */
#include "library/maintenance/start_up_notices.h"

namespace lumavoce {

std::optional<QString> recoveryMessage(qint64 securedFiles)
{
    // Zero and negative counts both give no message, so a caller can pass its count unchecked; 1
    // takes the singular text, and 2 gives "secured 2 files".
    if (securedFiles <= 0)
        return std::nullopt;
    if (securedFiles == 1)
        return QStringLiteral("Lumavoce secured one file left by an interrupted import. Re-import the original file "
                              "to add it to your library.");
    return QStringLiteral("Lumavoce secured ") + QString::number(securedFiles)
        + QStringLiteral(
               " files left by interrupted imports. Re-import the original files to add them to your library.");
}

QString damagedStoreMessage(const QString& storePath, const QString& setAsidePath)
{
    // The paths are joined with + and not put in through arg(), so a percent sign followed by a
    // digit in a file name stays as it is.
    return QStringLiteral("The library file \"") + storePath
        + QStringLiteral("\" was damaged (not full) and could not be read. Lumavoce kept it as \"") + setAsidePath
        + QStringLiteral("\" and rebuilt the library from your documents; reading positions could not be kept.");
}

std::optional<QString> unreadableRecordsMessage(qsizetype count)
{
    if (count <= 0)
        return std::nullopt;
    if (count == 1)
        return QStringLiteral("One book in the library file is damaged and could not be read; it is hidden. Your "
                              "other books are not affected.");
    return QString::number(count)
        + QStringLiteral(" books in the library file are damaged and could not be read; they are hidden. Your other "
                         "books are not affected.");
}

QString unreadableRowsSetAsideMessage(qsizetype count, const QString& copyPath)
{
    // Only the first sentence depends on the count; the rest is worded for both cases. A count of
    // 0 would read "0 books", but recoverAtStartUp calls this only for more than zero rows, once
    // the copy exists.
    const QString rows = count == 1
        ? QStringLiteral("One book in the library file is damaged and could not be read.")
        : QString::number(count) + QStringLiteral(" books in the library file are damaged and could not be read.");
    return rows + QStringLiteral(" Lumavoce kept a copy of the library file as \"") + copyPath
        + QStringLiteral("\" and brings such books back from their documents; their reading positions could not "
                         "be kept.");
}

QString adoptionFailureMessage()
{
    return QStringLiteral("Lumavoce found books in its documents folder that are not in the library and could not "
                          "add them back. Their files were not changed; Lumavoce tries again at the next start.");
}

QString rebuiltBooksMessage(qsizetype count)
{
    // There is no empty case here: 0 would give "0 books were restored", so the caller checks for
    // a count above zero first.
    return count == 1
        ? QStringLiteral("One book was restored to the library from its document.")
        : QString::number(count) + QStringLiteral(" books were restored to the library from their documents.");
}

QString preferencesResetMessage(const QString& keptPath)
{
    return QStringLiteral("Your settings could not be read, so they were reset to their defaults. The unreadable "
                          "settings file was kept as \"")
        + keptPath + QStringLiteral("\".");
}

QString abandonedAddsMessage(qsizetype count)
{
    return count == 1 ? QStringLiteral("Lumavoce stopped while it was adding a file, before its copy was complete. "
                                       "Add it again; the original file is unchanged.")
                      : QStringLiteral("Lumavoce stopped while it was adding ") + QString::number(count)
            + QStringLiteral(" files, before their copies were complete. Add them again; the original files are "
                             "unchanged.");
}

QString recoveryFailureMessage()
{
    return QStringLiteral("Lumavoce found an interrupted import but could not move every app-owned file into "
                          "protected recovery storage. Your library files were not deleted.");
}

} // namespace lumavoce
