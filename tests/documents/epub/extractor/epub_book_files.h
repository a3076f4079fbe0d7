#pragma once

// Books written to a temporary folder for the extractor, which reads from a file: one name each,
// so a test can keep several.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumavoce::testing {

class EPUBBookFiles : public ::testing::Test {
protected:
    QTemporaryDir folder;
    int written = 0;

    QString write(const QByteArray& bytes)
    {
        const QString path = folder.filePath(QStringLiteral("book-%1.epub").arg(written++));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

} // namespace lumavoce::testing
