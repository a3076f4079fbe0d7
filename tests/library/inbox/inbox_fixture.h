/*
 * SetUp creates the inbox root as a subfolder of a temporary folder, and source files are written
 * next to it, so a listing of the root shows inbox contents only. Derived tests either add real
 * files through the inbox code or use placeEntry for entries that only need to be listed or
 * counted.
 */
#pragma once

// A temporary inbox root with helpers to place sources and hand-made entries.

#include "foundation/json.h"
#include "foundation/reference_date.h"
#include "library/inbox/inbox_entry_coding.h"
#include "library/inbox/inbox_layout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace lumavoce::testing {

class InboxFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("ImportInbox")));
        // Resolves symbolic links in the temporary path, so that paths compare equal as strings.
        // canonicalPath() is empty for a folder that does not exist, hence the mkpath before it.
        root = QDir(m_dir.path() + QStringLiteral("/ImportInbox")).canonicalPath();
    }

    QString source(const QString& name, const QByteArray& bytes)
    {
        // The name may contain folders, which lets a test overwrite or add files inside an entry.
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // A sparse file of `size` bytes that starts with `head`.
    QString sparseSource(const QString& name, const QByteArray& head, qint64 size)
    {
        const QString path = source(name, head);
        EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
        return path;
    }

    // The header takes 9 bytes, so the default size adds 55 filler bytes. A size below 9 cuts the
    // header short.
    static QByteArray pdf(qsizetype size = 64) { return QByteArray("%PDF-1.7\n").leftJustified(size, 'x', true); }

    QStringList names(const QString& folder = {}) const
    {
        // Hidden is needed for the lock file, System for pipes and broken links.
        return QDir(folder.isEmpty() ? root : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Writes an entry folder by hand, bypassing the add.
    IncomingDocumentInbox::Entry placeEntry(const QUuid& id, double createdAtSeconds, qint64 byteCount = 64,
                                            std::optional<QString> lastError = std::nullopt, bool cancelled = false)
    {
        IncomingDocumentInbox::Entry entry;
        entry.id = id;
        entry.filename = QStringLiteral("Book.pdf");
        entry.fileExtension = QStringLiteral("pdf");
        entry.byteCount = byteCount;
        // A made-up digest that does not belong to the copy, so a placed entry cannot pass
        // verification.
        entry.sha256 = QString(64, QLatin1Char('a'));
        entry.createdAt = *dateFromSecondsSinceReferenceDate(createdAtSeconds);
        entry.lastError = lastError;
        const QString folder = root + u'/' + (cancelled ? inbox::cancelledEntryName(id) : inbox::entryName(id));
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile description(folder + QStringLiteral("/entry.json"));
        EXPECT_TRUE(description.open(QIODevice::WriteOnly));
        description.write(encodeJson(entry));
        QFile document(folder + QStringLiteral("/document.pdf"));
        EXPECT_TRUE(document.open(QIODevice::WriteOnly));
        // Above 4096 bytes only one byte is written, which keeps tests with huge declared sizes
        // quick.
        document.write(QByteArray(byteCount > 4096 ? 1 : byteCount, 'x'));
        return entry;
    }

    QTemporaryDir m_dir;
    QString root;
};

} // namespace lumavoce::testing
