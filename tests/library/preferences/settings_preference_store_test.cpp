/*
 * Tests the preference store that lives in a file, from both sides of the disk. Values are written
 * through one store, then read back through readPreferenceFile directly and through a second
 * store, so neither can hide a fault in the other. Damaged files are put in place before a store
 * is constructed, because construction is when a bad file is noticed and copied aside. The store
 * then starts empty and its next write replaces the bad file.
 */
#include "library/preferences/settings_preference_store.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <limits>

namespace lumavoce {
namespace {

// Gives each test its own temporary folder, which is removed with the fixture, so files left by
// one test cannot reach another.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name = QStringLiteral("LumavoceDesktop.preferences")) const
    {
        return m_dir.filePath(name);
    }
    QTemporaryDir m_dir;
};

// Each value would show a particular loss: 1 << 40 does not fit 32 bits, the float 1.15f must not
// return as a double, the emoji lies outside the 16-bit range, the time carries milliseconds, and
// the list and map hold an empty text and a number. The key empty.text is there to be removed
// again, and the test handles it separately.
const QList<std::pair<QString, QVariant>>& everyType()
{
    static const QList<std::pair<QString, QVariant>> values{
        {QStringLiteral("reader.followsSpokenLine"), false},
        {QStringLiteral("reader.fontPercent"), QVariant::fromValue(qint64(1) << 40)},
        {QStringLiteral("a.double"), 0.1},
        {QStringLiteral("playback.preferredRate"), QVariant::fromValue(1.15f)},
        {QStringLiteral("appearance"), QStringLiteral("dark \u00e9\U0001F600")},
        {QStringLiteral("desktop.updates.day"), QDate(2026, 2, 28)},
        {QStringLiteral("desktop.updates.lastAttempt"), QDateTime::fromMSecsSinceEpoch(1781234567891, Qt::UTC)},
        {QStringLiteral("library.manualOrder"), QStringList{QStringLiteral("A"), QString()}},
        {QStringLiteral("readingLanguageOverrides"),
         QVariantMap{{QStringLiteral("X"), QStringLiteral("en")}, {QStringLiteral("Y"), 7}}},
        {QStringLiteral("empty.text"), QString()},
    };
    return values;
}

TEST_F(SettingsFile, EveryValueTypeSurvivesTheFileAndAFreshReader)
{
    {
        SettingsPreferenceStore store(path());
        for (const auto& [key, value] : everyType())
            store.setValue(key, value);
        store.remove(QStringLiteral("empty.text"));
    }
    // Written at once: the file decodes on its own, without any QSettings cache.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QSettings::SettingsMap onDisk;
    ASSERT_TRUE(readPreferenceFile(file, onDisk));
    // One fewer than was written, because a removed key must leave the file as well.
    EXPECT_EQ(onDisk.size(), everyType().size() - 1);

    const SettingsPreferenceStore fresh(path());
    for (const auto& [key, value] : everyType()) {
        if (key == QLatin1String("empty.text")) {
            EXPECT_FALSE(fresh.contains(key));
            continue;
        }
        const auto stored = fresh.value(key);
        ASSERT_TRUE(stored.has_value()) << key.toStdString();
        // The type is compared on its own because QVariant equality can treat numbers of different
        // types as equal.
        EXPECT_EQ(stored->typeId(), value.typeId()) << key.toStdString();
        EXPECT_EQ(*stored, value) << key.toStdString();
        EXPECT_EQ(onDisk.value(key), value) << key.toStdString();
    }
    // A stored false is false, not missing; a key never written is missing.
    EXPECT_EQ(fresh.boolean(QStringLiteral("reader.followsSpokenLine")), false);
    EXPECT_EQ(fresh.value(QStringLiteral("never.written")), std::nullopt);
    // Widening 1.15f gives a double slightly different from the literal 1.15, so the expected
    // value takes the same route.
    EXPECT_EQ(fresh.real(QStringLiteral("playback.preferredRate")), double(1.15f));
    EXPECT_EQ(fresh.integer(QStringLiteral("reader.fontPercent")), qint64(1) << 40);
}

TEST_F(SettingsFile, AnOversizedOrUndecodableFileReadsAsEmptyAndIsKeptBesideOnce)
{
    QByteArray valid;
    {
        QBuffer buffer(&valid);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(writePreferenceFile(buffer, {{QStringLiteral("appearance"), QStringLiteral("dark")}}));
    }
    QByteArray random(4096, '\0');
    // The fixed seed yields the same 4096 bytes on every run, which keeps a failure repeatable.
    QRandomGenerator generator(7);
    for (char& byte : random)
        byte = char(generator.bounded(256));

    // Several entries begin with the intact bytes of a valid file, so they also prove that nothing
    // is salvaged from the readable part: "appearance" must be missing even when only the last two
    // bytes were cut. The first entry pads to exactly one byte more than the limit.
    const QList<std::pair<const char*, QByteArray>> files{
        {"one byte over", valid + QByteArray(SettingsPreferenceStore::maximumFileBytes + 1 - valid.size(), '\0')},
        {"random", random},
        {"truncated", valid.left(valid.size() - 2)},
        {"trailing bytes", valid + "x"},
        {"text", QByteArray("appearance=dark\n")},
        {"huge count", valid.left(8) + QByteArray("\xff\xff\xff\xff", 4)},
        // Every written file holds its header: an empty one lost what it held.
        {"emptied", QByteArray()},
    };
    for (const auto& [name, bytes] : files) {
        // Every case has its own file, for example one-byte-over.preferences, so the ".damaged"
        // name beside it is still free and the expected path is exact.
        const QString file = path(QString::fromLatin1(name).replace(u' ', u'-') + QStringLiteral(".preferences"));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(bytes), bytes.size());
        }
        SettingsPreferenceStore store(file);
        EXPECT_FALSE(store.contains(QStringLiteral("appearance"))) << name;
        // The refused file is kept beside, byte for byte, before anything can overwrite it.
        EXPECT_EQ(store.damagedFileKept(), std::optional<QString>(file + QStringLiteral(".damaged"))) << name;
        QFile kept(file + QStringLiteral(".damaged"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(kept.readAll(), bytes) << name;
        // The next write makes a good file, which the next start reads without a word.
        store.setValue(QStringLiteral("reader.followsSpokenLine"), true);
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        QSettings::SettingsMap replaced;
        EXPECT_TRUE(readPreferenceFile(written, replaced)) << name;
        EXPECT_EQ(replaced.value(QStringLiteral("reader.followsSpokenLine")), QVariant(true)) << name;
        // The copy set aside earlier is still in the folder, but a new store reports only damage
        // it meets itself, and the file is good by now.
        EXPECT_EQ(SettingsPreferenceStore(file).damagedFileKept(), std::nullopt) << name;
    }

    // A second damaged file never replaces the first one kept.
    const QString twice = path(QStringLiteral("random.preferences"));
    {
        // Reuses the file of the "random" case, whose ".damaged" copy already exists. The new
        // damage has to go under a name starting with ".damaged-", and the first copy must still
        // hold the original random bytes.
        QFile out(twice);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("damaged again");
    }
    const std::optional<QString> second = SettingsPreferenceStore(twice).damagedFileKept();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->startsWith(twice + QStringLiteral(".damaged-")));
    QFile first(twice + QStringLiteral(".damaged"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), random);

    // Exactly at the limit the size alone is no reason to refuse; and the valid file reads.
    QBuffer atLimit;
    // Zero bytes bring the valid file up to exactly the permitted size, so this refusal has to
    // come from decoding its contents.
    QByteArray limitBytes = valid;
    limitBytes.resize(SettingsPreferenceStore::maximumFileBytes, '\0');
    atLimit.setData(limitBytes);
    atLimit.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    EXPECT_FALSE(readPreferenceFile(atLimit, map)); // trailing zeros are not a preference file
    QBuffer good(&valid);
    good.open(QIODevice::ReadOnly);
    ASSERT_TRUE(readPreferenceFile(good, map));
    EXPECT_EQ(map.value(QStringLiteral("appearance")), QStringLiteral("dark"));
}

TEST_F(SettingsFile, TheStandardFileIsTheUsersOwnWhateverTheDataFolder)
{
    // Points the data folder at the temporary one while the standard store is created, to show
    // that the preferences do not follow it. The variable is unset right away, since it belongs to
    // the whole process and later tests would see it.
    qputenv("LUMAVOCE_DATA_DIR", QFile::encodeName(m_dir.path()));
    const auto store = SettingsPreferenceStore::standard();
    qunsetenv("LUMAVOCE_DATA_DIR");
    EXPECT_TRUE(store->filePath().endsWith(QStringLiteral("/Tarnel/LumavoceDesktop.preferences")))
        << store->filePath().toStdString();
    EXPECT_FALSE(store->filePath().startsWith(m_dir.path()));
}

} // namespace
} // namespace lumavoce
