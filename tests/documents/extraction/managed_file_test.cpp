/*
 * Checks which stored documents pass as valid managed files, and that reading returns contents for
 * exactly those and nothing for the others. Most rows of the table write a valid file and then
 * spoil a single property, so that a refusal can have only one cause.
 */
#include "documents/extraction/managed_file.h"
#include "managed_file_fixture.h"

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace lumavoce;
using namespace lumavoce::testing;

TEST(ManagedFile, ValidityChecks)
{
    ManagedFolder folder;
    const QByteArray bytes = "%PDF-1.7 body";
    struct Case {
        const char* name;
        // A function rather than a document, so that a row's file is made only when its turn
        // comes. The rows share one folder, and fresh ids keep their file names apart.
        std::function<ManagedDocument()> make;
        bool valid;
    };
    const Case cases[] = {
        {"regular file", [&] { return folder.write(bytes); }, true},
        {"epub", [&] { return folder.write(bytes, "epub"); }, true},
        {"recorded size 0",
         [&] {
             // File and record agree on zero here, so the refusal is of emptiness and not of a
             // mismatch.
             ManagedDocument d = folder.write(QByteArray());
             return d;
         },
         false},
        {"recorded one byte short",
         [&] {
             // The file holds 14 bytes and the record says 13.
             ManagedDocument d = folder.write(bytes + "x");
             d.fileSizeBytes -= 1;
             return d;
         },
         false},
        {"upper-case extension", [&] { return folder.write(bytes, "PDF"); }, false},
        {"other kind", [&] { return folder.write(bytes, "txt"); }, false},
        {"name of another book",
         [&] {
             ManagedDocument d = folder.write(bytes);
             d.id = QUuid::createUuid();
             return d;
         },
         false},
        {"symbolic link to a valid file",
         [&] {
             const ManagedDocument target = folder.write(bytes);
             ManagedDocument link = target;
             link.id = QUuid::createUuid();
             // The link is named after its own id and carries the target's size, so nothing but
             // being a link sets it apart.
             link.localURL = QUrl::fromLocalFile(folder.pathFor(link.id, "pdf"));
             EXPECT_TRUE(QFile::link(target.localURL.toLocalFile(), link.localURL.toLocalFile()));
             return link;
         },
         false},
        {"second hard link",
         [&] {
             const ManagedDocument d = folder.write(bytes);
             EXPECT_EQ(::link(QFile::encodeName(d.localURL.toLocalFile()).constData(),
                              QFile::encodeName(folder.filePath("other.pdf")).constData()),
                       0);
             return d;
         },
         false},
        {"missing",
         [&] {
             ManagedDocument d = folder.write(bytes);
             QFile::remove(d.localURL.toLocalFile());
             return d;
         },
         false},
        {"not a file location",
         [&] {
             ManagedDocument d = folder.write(bytes);
             // The file name is kept, so only the scheme is wrong.
             d.localURL = QUrl(QStringLiteral("https://example.com/") + d.localURL.fileName());
             return d;
         },
         false},
    };
    for (const Case& c : cases) {
        const ManagedDocument document = c.make();
        EXPECT_EQ(isValidManagedFile(document), c.valid) << c.name;
        const std::optional<QByteArray> read = readValidManagedFile(document);
        EXPECT_EQ(read.has_value(), c.valid) << c.name;
        if (read) {
            EXPECT_EQ(read->size(), document.fileSizeBytes);
        }
    }
}

TEST(ManagedFile, SizeLimit)
{
    ManagedFolder folder;
    ManagedDocument document = folder.write("x");
    QFile file(document.localURL.toLocalFile());
    // The limit is 100 * 1024 * 1024 bytes and is itself allowed. Resizing extends the one-byte
    // file without writing that much content.
    ASSERT_TRUE(file.resize(104857600));
    document.fileSizeBytes = 104857600;
    EXPECT_TRUE(isValidManagedFile(document));
    ASSERT_TRUE(file.resize(104857601));
    // The record follows the file, so it is the limit that refuses it.
    document.fileSizeBytes = 104857601;
    EXPECT_FALSE(isValidManagedFile(document));
    EXPECT_FALSE(readValidManagedFile(document));
}
