/*
 * Builds a small install tree step by step in a temporary folder and checks which resources folder
 * is found from the executable's folder.
 */
#include "foundation/resources_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace lumavoce {
namespace {

TEST(ResourcesFolder, PrefersTheFolderBesideTheExecutableThenTheInstalledShare)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    EXPECT_TRUE(resourcesFolderBeside(bin).isEmpty());
    EXPECT_TRUE(resourcesFolderBeside(QString()).isEmpty());

    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("share/lumavoce"))));
    EXPECT_EQ(resourcesFolderBeside(bin), QDir::cleanPath(root.filePath(QStringLiteral("share/lumavoce"))));

    // The share folder still exists here, so this result shows precedence and not merely that the
    // second place is searched.
    ASSERT_TRUE(QDir().mkpath(bin + QStringLiteral("/resources")));
    EXPECT_EQ(resourcesFolderBeside(bin), QDir::cleanPath(bin + QStringLiteral("/resources")));
}

} // namespace
} // namespace lumavoce
