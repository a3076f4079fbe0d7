/*
 * Writes bytes into a temporary folder and returns a ManagedDocument whose id, file name and
 * recorded size agree with what is on disk, so that a test can spoil one of them at a time. The
 * files last only as long as the ManagedFolder, whose QTemporaryDir deletes them on destruction.
 */
#pragma once

// Managed copies written into a temporary folder under the names the library gives them.

#include "documents/managed_document.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace lumavoce::testing {

class ManagedFolder {
public:
    ManagedDocument write(const QByteArray& bytes, const QString& extension = QStringLiteral("pdf"))
    {
        ManagedDocument document;
        document.id = QUuid::createUuid();
        document.displayName = QStringLiteral("My Book.") + extension;
        document.localURL = QUrl::fromLocalFile(pathFor(document.id, extension));
        QFile file(document.localURL.toLocalFile());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        document.fileSizeBytes = bytes.size();
        return document;
    }

    QString pathFor(const QUuid& id, const QString& extension) const
    {
        // Only the id is lowercased; the extension is kept as given, so a caller can ask for
        // "PDF".
        return m_folder.filePath(id.toString(QUuid::WithoutBraces).toLower() + "." + extension);
    }

    QString filePath(const QString& name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
};

} // namespace lumavoce::testing
