/*
 * Checks how the store reads its preferences at start-up, corrects them, exposes them as
 * properties and writes them back on assignment. Each store is opened over its own empty root with
 * a preference store prepared by the test, or with none. Start-up cases compare the stored form
 * afterwards with the property, since the two can differ. Assignment cases count writes and change
 * signals separately, because an equal value is written again but not signalled.
 */
#include "library/store/app_store.h"

#include "recording_store_services.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace lumavoce {
namespace {

// The same id in both spellings: the lower-case one serves as input and the upper-case one is the
// form the store writes.
const QString lowerID = QStringLiteral("6f1c2b1e-6c1d-4a4c-9d7e-0b1a2c3d4e5f");
const QString upperID = lowerID.toUpper();

// Counts every write, so that an equal value written again is seen.
class CountingPreferences final : public PreferenceStore {
public:
    std::optional<QVariant> value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override
    {
        m_values.setValue(key, value);
        // Logged whether or not the value differs from the one held, and in the order of the
        // calls. Removals are not logged.
        writes.append(key);
    }
    void remove(const QString& key) override { m_values.remove(key); }

    QStringList writes;

private:
    InMemoryPreferenceStore m_values;
};

class StorePreferences : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Opens a store on the given preferences, which may be null. A failed opening is reported here
    // and returns null, so callers must assert the result before using it.
    std::unique_ptr<AppStore> open(std::shared_ptr<PreferenceStore> preferences)
    {
        AppStoreOptions options;
        // The counter goes up first, giving root1, root2 and so on, so that no store finds the
        // library of an earlier one.
        options.root = m_dir.filePath(QStringLiteral("root%1").arg(++m_opened));
        options.preferenceDefaults = std::move(preferences);
        auto store = AppStore::open(std::make_unique<RecordingStoreServices>(m_record), std::move(options));
        EXPECT_TRUE(store.hasValue());
        return store ? std::move(*store) : nullptr;
    }

    QTemporaryDir m_dir;
    int m_opened = 0;
    std::shared_ptr<ServiceRecord> m_record = std::make_shared<ServiceRecord>();
};

TEST_F(StorePreferences, StartUpDecodesLenientlyAndWritesTheCleanFormsBack)
{
    // Numbers out of range go to the nearest limit: a font size of 200 becomes 160 and 55 becomes
    // 70. Values of the wrong kind are not converted but replaced by the default, so 100.5, true
    // and the text "120" all become 90. Names must match in case: "large" under the older key
    // gives 115, while "Large" gives 90. In the manual order only the unreadable entry is dropped,
    // and the valid id is kept in upper case.
    const struct {
        const char* name;
        // What the preferences hold before the store opens. An empty map stands for a first start.
        QVariantMap stored;
        // Expected afterwards (the keys listed; "absent" as an invalid QVariant).
        QVariantMap written;
    } cases[] = {
        {"font 200", {{"reader.fontPercent", 200}}, {{"reader.fontPercent", qint64(160)}}},
        {"font 55", {{"reader.fontPercent", 55}}, {{"reader.fontPercent", qint64(70)}}},
        {"font fraction", {{"reader.fontPercent", 100.5}}, {{"reader.fontPercent", qint64(90)}}},
        {"font true", {{"reader.fontPercent", true}}, {{"reader.fontPercent", qint64(90)}}},
        {"font text", {{"reader.fontPercent", QStringLiteral("120")}}, {{"reader.fontPercent", qint64(90)}}},
        {"older large",
         {{"reader.textSize", QStringLiteral("large")}},
         {{"reader.fontPercent", qint64(115)}, {"reader.textSize", QStringLiteral("large")}}},
        {"older Large", {{"reader.textSize", QStringLiteral("Large")}}, {{"reader.fontPercent", qint64(90)}}},
        {"manual order",
         {{"library.manualOrder", QStringList{lowerID, QStringLiteral("not-a-uuid")}}},
         {{"library.manualOrder", QStringList{upperID}}}},
        {"manual order not texts",
         {{"library.manualOrder", QStringLiteral("x")}},
         {{"library.manualOrder", QStringList{}}}},
        {"appearance", {{"appearance", QStringLiteral("Dark")}}, {{"appearance", QStringLiteral("system")}}},
        {"appearance dark", {{"appearance", QStringLiteral("dark")}}, {{"appearance", QStringLiteral("dark")}}},
        {"sort order",
         {{"library.sortOrder", QStringLiteral("size")}},
         {{"library.sortOrder", QStringLiteral("recent")}}},
        {"sort manual",
         {{"library.sortOrder", QStringLiteral("manual")}},
         {{"library.sortOrder", QStringLiteral("manual")}}},
        {"follows false", {{"reader.followsSpokenLine", false}}, {{"reader.followsSpokenLine", false}}},
        {"follows text", {{"reader.followsSpokenLine", QStringLiteral("no")}}, {{"reader.followsSpokenLine", true}}},
        {"rate 1.1", {{"playback.preferredRate", 1.1}}, {{"playback.preferredRate", QVariant::fromValue(1.15f)}}},
        {"rate 3", {{"playback.preferredRate", 3}}, {{"playback.preferredRate", QVariant::fromValue(1.25f)}}},
        {"rate true", {{"playback.preferredRate", true}}, {{"playback.preferredRate", QVariant::fromValue(1.0f)}}},
        {"rate absent", {}, {{"playback.preferredRate", QVariant()}}},
        {"overrides with a number",
         {{"readingLanguageOverrides", QVariantMap{{upperID, 3}}}},
         {{"readingLanguageOverrides", QVariantMap{{upperID, 3}}}}},
        {"voice",
         {{"preferredNeuralVoice", QStringLiteral("af_sky")}},
         {{"preferredNeuralVoice", QStringLiteral("bf_emma")}}},
        {"no voice", {}, {{"preferredNeuralVoice", QStringLiteral("bf_emma")}}},
    };
    for (const auto& row : cases) {
        // Fresh for each row, so that values written back for one row cannot feed the next.
        auto preferences = std::make_shared<InMemoryPreferenceStore>();
        for (auto entry = row.stored.cbegin(); entry != row.stored.cend(); ++entry)
            preferences->setValue(entry.key(), entry.value());
        const auto store = open(preferences);
        ASSERT_TRUE(store) << row.name;
        for (auto entry = row.written.cbegin(); entry != row.written.cend(); ++entry) {
            const auto stored = preferences->value(entry.key());
            // An invalid variant means that the key must still be absent. The row "rate absent"
            // uses this: start-up does not invent a rate. There is no value to compare then, so
            // the rest is skipped.
            if (!entry.value().isValid()) {
                EXPECT_EQ(stored, std::nullopt) << row.name;
                continue;
            }
            ASSERT_TRUE(stored) << row.name << " " << entry.key().toStdString();
            // The type is checked on its own because variants of different number types can
            // compare equal: an int 160 would pass for the expected qint64 160.
            EXPECT_EQ(stored->typeId(), entry.value().typeId()) << row.name;
            EXPECT_EQ(*stored, entry.value()) << row.name;
        }
        // Every key the store owns but the overrides and the rate is rewritten at start-up.
        for (const char* key : {"appearance", "library.sortOrder", "library.manualOrder", "reader.fontPercent",
                                "reader.followsSpokenLine", "preferredNeuralVoice"})
            EXPECT_TRUE(preferences->contains(QLatin1String(key))) << row.name << " " << key;

        EXPECT_EQ(qint64(store->readerFontPercent()), *preferences->integer(QStringLiteral("reader.fontPercent")));
        // Holds for every row, including the one that stores another voice.
        EXPECT_EQ(store->preferredVoiceID(), QStringLiteral("bf_emma"));
        // Also true for the row that stores the number 3 as a language: the entry is ignored in
        // memory but left untouched in the preferences.
        EXPECT_TRUE(store->readingLanguageOverrides().isEmpty()) << row.name;
        // A stored rate, even one corrected to 1.0 as in "rate true", counts as a preference. With
        // none stored the preference stays empty, and the player runs at 1.0 all the same.
        if (const auto rate = preferences->value(QStringLiteral("playback.preferredRate"))) {
            EXPECT_EQ(store->preferredPlaybackRate(), rate->toFloat());
            EXPECT_EQ(store->player().rate(), rate->toFloat());
        } else {
            EXPECT_EQ(store->preferredPlaybackRate(), std::nullopt);
            EXPECT_EQ(store->player().rate(), 1.0f);
        }
    }
}

// Each stored value differs from its default, so a property that ignored the preferences would be
// noticed.
TEST_F(StorePreferences, StoredValuesReachTheProperties)
{
    auto preferences = std::make_shared<InMemoryPreferenceStore>();
    preferences->setValue(QStringLiteral("appearance"), QStringLiteral("light"));
    preferences->setValue(QStringLiteral("library.sortOrder"), QStringLiteral("title"));
    preferences->setValue(QStringLiteral("library.manualOrder"), QStringList{lowerID});
    preferences->setValue(QStringLiteral("reader.fontPercent"), qint64(130));
    preferences->setValue(QStringLiteral("reader.followsSpokenLine"), false);
    preferences->setValue(QStringLiteral("readingLanguageOverrides"), QVariantMap{{upperID, QStringLiteral("fr")}});
    const auto store = open(preferences);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->appearance(), AppAppearance::light);
    // Follows from the light appearance alone, with no report from a reader.
    EXPECT_FALSE(store->reading().visibleReaderIsDark());
    EXPECT_EQ(store->librarySortOrder(), LibrarySortOrder::title);
    // Compared as ids, so the lower-case spelling in the preferences makes no difference.
    EXPECT_EQ(store->libraryManualOrder(), QList<QUuid>{QUuid::fromString(lowerID)});
    EXPECT_EQ(store->readerFontPercent(), 130);
    EXPECT_FALSE(store->readerFollowsSpokenLine());
    // The keys are ids as upper-case text, not QUuid values. The outer parentheses keep the macro
    // from splitting its argument at the comma inside the braces.
    EXPECT_EQ(store->readingLanguageOverrides(), (QMap<QString, QString>{{upperID, QStringLiteral("fr")}}));
}

// A null preference store is allowed: properties start at their defaults, and assignments change
// memory only.
TEST_F(StorePreferences, WithoutAPreferenceStoreTheDefaultsApply)
{
    const auto store = open(nullptr);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->preferenceDefaults(), nullptr);
    EXPECT_EQ(store->appearance(), AppAppearance::system);
    EXPECT_EQ(store->librarySortOrder(), LibrarySortOrder::recent);
    EXPECT_TRUE(store->libraryManualOrder().isEmpty());
    EXPECT_EQ(store->readerFontPercent(), 90);
    EXPECT_TRUE(store->readerFollowsSpokenLine());
    // Empty rather than 1.0, which keeps "never chosen" apart from a chosen normal rate.
    EXPECT_EQ(store->preferredPlaybackRate(), std::nullopt);
    EXPECT_TRUE(store->readingLanguageOverrides().isEmpty());
    EXPECT_EQ(store->preferredVoiceID(), QStringLiteral("bf_emma"));
    // Assignments still work, and still clamp.
    store->setReaderFontPercent(200);
    // The limit belongs to the property itself, so it holds with no storage behind it.
    EXPECT_EQ(store->readerFontPercent(), 160);
    store->setAppearance(AppAppearance::dark);
    EXPECT_TRUE(store->reading().visibleReaderIsDark());
}

TEST_F(StorePreferences, EveryAssignmentWritesThroughAndTheTextSizeIsClamped)
{
    auto preferences = std::make_shared<CountingPreferences>();
    const auto store = open(preferences);
    ASSERT_TRUE(store);
    // Start-up has already written several keys, and these must not count as writes of the
    // assignments below.
    preferences->writes.clear();

    // Assigned before the spy exists, so this change is not in its count. It leaves 158, two below
    // the upper limit, so that the step of 5 overshoots.
    store->setReaderFontPercent(158);
    QSignalSpy font(store.get(), &AppStore::readerFontPercentChanged);
    store->setReaderFontPercent(store->readerFontPercent() + 5);
    EXPECT_EQ(store->readerFontPercent(), 160);
    EXPECT_EQ(preferences->integer(QStringLiteral("reader.fontPercent")), 160);
    EXPECT_EQ(font.count(), 2); // the assigned 163, then the clamp
    font.clear();
    preferences->writes.clear();
    // Assigning the value already held sends no signal but still writes once. The value is within
    // the limits, so no second write for a correction follows.
    store->setReaderFontPercent(160);
    EXPECT_EQ(font.count(), 0);
    EXPECT_EQ(preferences->writes, QStringList{QStringLiteral("reader.fontPercent")});
    // The lower limit works the same way: 10 ends as 70, both in the property and in the
    // preferences.
    store->setReaderFontPercent(10);
    EXPECT_EQ(store->readerFontPercent(), 70);
    EXPECT_EQ(preferences->integer(QStringLiteral("reader.fontPercent")), 70);

    preferences->writes.clear();
    QSignalSpy appearance(store.get(), &AppStore::appearanceChanged);
    // This and the next three assignments repeat the values the store already has from its
    // defaults. Each must still reach the preferences.
    store->setAppearance(AppAppearance::system);
    store->setLibrarySortOrder(LibrarySortOrder::recent);
    store->setLibraryManualOrder({});
    store->setReaderFollowsSpokenLine(true);
    EXPECT_EQ(appearance.count(), 0);
    // The list is compared as a whole, so it checks the order and that each key was written
    // exactly once.
    EXPECT_EQ(preferences->writes,
              (QStringList{"appearance", "library.sortOrder", "library.manualOrder", "reader.followsSpokenLine"}));

    store->setLibraryManualOrder({QUuid::fromString(lowerID)});
    // The id was parsed from lower-case text and is written in upper case, the same form start-up
    // produces.
    EXPECT_EQ(preferences->stringList(QStringLiteral("library.manualOrder")), QStringList{upperID});
    store->setLibrarySortOrder(LibrarySortOrder::added);
    EXPECT_EQ(preferences->string(QStringLiteral("library.sortOrder")), QStringLiteral("added"));
    store->setReaderFollowsSpokenLine(false);
    EXPECT_EQ(preferences->boolean(QStringLiteral("reader.followsSpokenLine")), false);

    // The reader's darkness follows a fixed appearance; "system" keeps what the reader last reported.
    store->setAppearance(AppAppearance::light);
    EXPECT_FALSE(store->reading().visibleReaderIsDark());
    store->setAppearance(AppAppearance::system);
    // The value was already false under the light appearance, so this shows that changing to
    // "system" does not alter it.
    EXPECT_FALSE(store->reading().visibleReaderIsDark());
    store->setAppearance(AppAppearance::dark);
    EXPECT_TRUE(store->reading().visibleReaderIsDark());
    EXPECT_EQ(preferences->string(QStringLiteral("appearance")), QStringLiteral("dark"));
}

} // namespace
} // namespace lumavoce
