#pragma once

// The files the start-up repairs find in a data folder, written by the tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

namespace lumavoce::testing {

// Writes `bytes` to `relative` below `root`, making the folders on the way.
inline void putFile(const QString& root, const QString& relative, const QByteArray& bytes = "x")
{
    const QString path = root + u'/' + relative;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace lumavoce::testing
