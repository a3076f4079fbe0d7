#include "services/notices/desktop_bundled_notices.h"

#include "support/speech/definition_fixture.h"

#include "foundation/digest.h"
#include "speech/inference/installed_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <unistd.h>

namespace lumavoce {
namespace {

using namespace DesktopBundledNotices;

DesktopNoticeError errorOf(const Result<QList<DesktopNoticeDocument>, DesktopNoticeError>& result)
{
    EXPECT_FALSE(result.hasValue());
    return result ? DesktopNoticeError(NoticeReadError::missingFile) : result.error();
}

class Notices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
        for (const Group group : allGroups)
            for (const NoticeEntry& entry : entries(group))
                write(entry.id(), (QStringLiteral("Text of ") + entry.name + QStringLiteral(" \u00e9")).toUtf8());
    }

    QString path(const QString& relative) const { return m_root + u'/' + relative; }

    void write(const QString& relative, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir m_dir;
    QString m_root;
};

TEST_F(Notices, EveryGroupComesBackWholeInTableOrder)
{
    const QList<qsizetype> sizes{9, 6, 5};
    for (const Group group : allGroups) {
        const auto read = documents(group, m_root);
        ASSERT_TRUE(read.hasValue()) << rawValue(group).toStdString();
        const QList<NoticeEntry> table = entries(group);
        ASSERT_EQ(read->size(), table.size());
        EXPECT_EQ(read->size(), sizes.at(qsizetype(group)));
        for (qsizetype index = 0; index < table.size(); ++index) {
            EXPECT_EQ(read->at(index).id, table.at(index).id());
            EXPECT_EQ(read->at(index).title, table.at(index).name);
            EXPECT_EQ(read->at(index).text,
                      QStringLiteral("Text of ") + table.at(index).name + QStringLiteral(" \u00e9"));
        }
    }
    const auto english = documents(Group::neuralEnglish, m_root);
    ASSERT_TRUE(english.hasValue());
    EXPECT_EQ(english->at(0).id, QStringLiteral("Desktop-Attributions.txt"));
    EXPECT_EQ(english->at(0).title, QStringLiteral("Desktop-Attributions"));
    EXPECT_EQ(english->at(2).id, QStringLiteral("NeuralLegal/Apache-2.0-Kokoro.txt"));
    EXPECT_EQ(english->at(2).title, QStringLiteral("Apache-2.0-Kokoro"));

    for (const char* raw : {"neuralEnglish", "optionalRuntimes", "pronunciationComponents"})
        EXPECT_EQ(rawValue(*DesktopBundledNotices::group(QLatin1String(raw))), QLatin1String(raw));
    for (const char* raw : {"", "NeuralEnglish", "neuralEnglish ", "legal"})
        EXPECT_EQ(DesktopBundledNotices::group(QLatin1String(raw)), std::nullopt) << raw;
}

TEST_F(Notices, AnyMissingFileFailsItsWholeGroup)
{
    for (const Group group : allGroups) {
        for (const NoticeEntry& entry : entries(group)) {
            ASSERT_TRUE(QFile::rename(path(entry.id()), path(entry.id()) + QStringLiteral(".away")));
            EXPECT_EQ(errorOf(documents(group, m_root)), DesktopNoticeError(NoticeReadError::missingFile))
                << entry.id().toStdString();
            ASSERT_TRUE(QFile::rename(path(entry.id()) + QStringLiteral(".away"), path(entry.id())));
        }
        EXPECT_TRUE(documents(group, m_root).hasValue());
    }
    EXPECT_EQ(errorOf(documents(Group::neuralEnglish, QString())), DesktopNoticeError(NoticeReadError::missingFile));
}

TEST_F(Notices, DamagedFilesAreCorruptAndTheLimitItselfIsRead)
{
    const QString target = QStringLiteral("Mandarin-NOTICES.md");
    const QList<std::pair<const char*, std::function<void()>>> damages{
        {"empty", [&] { write(target, {}); }},
        {"one byte over", [&] { write(target, QByteArray(maximumNoticeBytes + 1, 'a')); }},
        {"invalid UTF-8", [&] { write(target, QByteArray("ok \xff\xfe")); }},
        {"lone surrogate encoded", [&] { write(target, QByteArray("\xed\xa0\x80")); }},
        {"symbolic link",
         [&] {
             write(QStringLiteral("elsewhere.md"), "fine");
             QFile::remove(path(target));
             ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("elsewhere.md"))).constData(),
                                 QFile::encodeName(path(target)).constData()),
                       0);
         }},
        {"folder",
         [&] {
             QFile::remove(path(target));
             ASSERT_TRUE(QDir().mkpath(path(target)));
         }},
    };
    for (const auto& [name, damage] : damages) {
        damage();
        EXPECT_EQ(errorOf(documents(Group::pronunciationComponents, m_root)),
                  DesktopNoticeError(NoticeReadError::corruptFile))
            << name;
        QDir(path(target)).removeRecursively();
        QFile::remove(path(target));
    }

    write(target, QByteArray(maximumNoticeBytes, 'a'));
    const auto atLimit = documents(Group::pronunciationComponents, m_root);
    ASSERT_TRUE(atLimit.hasValue());
    EXPECT_EQ(atLimit->at(0).text.size(), maximumNoticeBytes);

    // Installed resources may be hard-linked; they are guarded by these checks instead.
    write(QStringLiteral("shared.md"), "shared");
    QFile::remove(path(target));
    ASSERT_EQ(::link(QFile::encodeName(path(QStringLiteral("shared.md"))).constData(),
                     QFile::encodeName(path(target)).constData()),
              0);
    EXPECT_TRUE(documents(Group::pronunciationComponents, m_root).hasValue());
}

TEST_F(Notices, ACancelledCallReadsNothingMore)
{
    CancellationToken token;
    token.cancel();
    EXPECT_EQ(errorOf(documents(Group::neuralEnglish, m_root, token)), DesktopNoticeError(CancellationError{}));
}

class PackNotices : public Notices {
protected:
    void SetUp() override
    {
        Notices::SetUp();
        m_definition = testing::definitionFor(SelectedLanguagePack::catalog().first().id);
        QList<ModelPackAsset>& assets = m_definition.manifest.assets;
        assets.removeIf([](const ModelPackAsset& asset) { return asset.relativePath.startsWith(u"Notices/"); });
        addNotice(QStringLiteral("Notices/b.txt"), "bee");
        addNotice(QStringLiteral("Notices/A.txt"), "ay \u00e9");
        addNotice(QStringLiteral("Models/Notices/x.txt"), "not a notice");
    }

    void addNotice(const QString& relative, const QByteArray& bytes)
    {
        write(m_definition.resourceFolder + u'/' + relative, bytes);
        m_definition.manifest.assets.append(
            testing::asset(relative, bytes.size(), QString::fromLatin1(sha256(bytes).toHex())));
    }

    OptionalLanguagePackDefinition m_definition;
};

TEST_F(PackNotices, NoticesAreSortedByCodePointAndVerified)
{
    const auto read = installedPackDocuments(m_definition, m_root);
    ASSERT_TRUE(read.hasValue());
    ASSERT_EQ(read->size(), 2);
    EXPECT_EQ(
        read->at(0),
        (DesktopNoticeDocument{QStringLiteral("Notices/A.txt"), QStringLiteral("A"), QStringLiteral("ay \u00e9")}));
    EXPECT_EQ(read->at(1).id, QStringLiteral("Notices/b.txt"));
    EXPECT_EQ(read->at(1).title, QStringLiteral("b"));

    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(errorOf(installedPackDocuments(m_definition, m_root, cancelled)),
              DesktopNoticeError(CancellationError{}));
}

TEST_F(PackNotices, EachFailureIsItsOwnError)
{
    {
        // Tampered contents: the pin check's own error, unchanged.
        write(m_definition.resourceFolder + QStringLiteral("/Notices/b.txt"), "bed");
        const ModelPackAsset& pinned =
            *std::find_if(m_definition.manifest.assets.cbegin(), m_definition.manifest.assets.cend(),
                          [](const ModelPackAsset& asset) { return asset.relativePath == u"Notices/b.txt"; });
        ASSERT_EQ(pinned.relativePath, QStringLiteral("Notices/b.txt"));
        const auto direct =
            verifyInstalledAsset(QStringLiteral("b.txt"),
                                 QUrl::fromLocalFile(path(m_definition.resourceFolder + QStringLiteral("/Notices"))),
                                 pinned.byteCount, pinned.sha256, CancellationToken());
        ASSERT_FALSE(direct.hasValue());
        const DesktopNoticeError expected =
            std::visit([](const auto& error) { return DesktopNoticeError(error); }, direct.error());
        EXPECT_EQ(errorOf(installedPackDocuments(m_definition, m_root)), expected);
        write(m_definition.resourceFolder + QStringLiteral("/Notices/b.txt"), "bee");
    }
    {
        // Declared too large: refused before any file is touched (this one does not exist).
        OptionalLanguagePackDefinition large = m_definition;
        large.manifest.assets.append(testing::asset(QStringLiteral("Notices/0-big.txt"), maximumNoticeBytes + 1));
        EXPECT_EQ(errorOf(installedPackDocuments(large, m_root)),
                  DesktopNoticeError(OptionalSpeechError::invalidAsset));
    }
    {
        // Verified but not text.
        OptionalLanguagePackDefinition binary = m_definition;
        const QByteArray bytes("\xff\x00\x01", 3);
        write(binary.resourceFolder + QStringLiteral("/Notices/0.txt"), bytes);
        binary.manifest.assets.append(
            testing::asset(QStringLiteral("Notices/0.txt"), bytes.size(), QString::fromLatin1(sha256(bytes).toHex())));
        EXPECT_EQ(errorOf(installedPackDocuments(binary, m_root)),
                  DesktopNoticeError(OptionalSpeechError::invalidAsset));
    }
    {
        // A lower-case "notices/" path is no notice; the definition's own validation refuses it.
        OptionalLanguagePackDefinition lower = m_definition;
        lower.manifest.assets.append(testing::asset(QStringLiteral("notices/y.txt")));
        EXPECT_EQ(errorOf(installedPackDocuments(lower, m_root)),
                  DesktopNoticeError(OptionalSpeechError::invalidAsset));
    }
    {
        // An invalid definition fails with its validation error, before the folder is looked at.
        OptionalLanguagePackDefinition invalid = m_definition;
        invalid.schemaVersion = 2;
        ASSERT_FALSE(invalid.validate().hasValue());
        EXPECT_EQ(errorOf(installedPackDocuments(invalid, m_dir.filePath(QStringLiteral("nowhere")))),
                  DesktopNoticeError(invalid.validate().error()));
    }
    EXPECT_EQ(errorOf(installedPackDocuments(m_definition, m_dir.filePath(QStringLiteral("nowhere")))),
              DesktopNoticeError(NoticeReadError::missingFile));
}

// Each link is empty (the default build: no page or address to offer) or one of its kind.
TEST(NoticeLinks, AreEmptyOrOfTheirKinds)
{
    if (!privacyPolicyURL().isEmpty()) {
        EXPECT_TRUE(privacyPolicyURL().isValid());
        EXPECT_EQ(privacyPolicyURL().scheme(), QStringLiteral("https"));
        EXPECT_FALSE(privacyPolicyURL().host().isEmpty());
    }
    if (!supportMailURL().isEmpty()) {
        EXPECT_TRUE(supportMailURL().isValid());
        EXPECT_EQ(supportMailURL().scheme(), QStringLiteral("mailto"));
        EXPECT_TRUE(supportMailURL().path().contains(u'@'));
    }
}

TEST(ShippedNotices, EveryGroupLoadsFromTheBuildTree)
{
    const QString resources = QStringLiteral(LUMAVOCE_RESOURCES_OUTPUT);
    for (const Group group : allGroups) {
        const auto read = documents(group, resources);
        EXPECT_TRUE(read.hasValue()) << rawValue(group).toStdString();
    }
    const auto english = documents(Group::neuralEnglish, resources);
    ASSERT_TRUE(english.hasValue());
    EXPECT_TRUE(english->at(0).text.contains(QStringLiteral("GPL-3.0-or-later")));
    EXPECT_TRUE(english->at(0).text.contains(QStringLiteral("University of Edinburgh")));
    EXPECT_TRUE(QFileInfo(resources + QStringLiteral("/LICENSE")).isFile());
}

} // namespace
} // namespace lumavoce
