/*
 * Checks the typed reads of a preference store through its in-memory version. Values go in with
 * setValue under a key and come back through a reader for one type, which gives nullopt both for a
 * missing key and for a value of another type. Code that must tell those two apart has to ask
 * contains().
 */
#include "library/preferences/preference_store.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumavoce {
namespace {

TEST(PreferenceStore, TellsAMissingKeyFromAPresentOneAndReadsOnlyItsOwnType)
{
    InMemoryPreferenceStore store;
    EXPECT_FALSE(store.contains(QStringLiteral("appearance")));
    EXPECT_EQ(store.string(QStringLiteral("appearance")), std::nullopt);

    // A null QString is still a stored value: the key is present, and the read gives an empty text
    // instead of nullopt.
    store.setValue(QStringLiteral("appearance"), QString());
    EXPECT_TRUE(store.contains(QStringLiteral("appearance")));
    EXPECT_EQ(store.string(QStringLiteral("appearance")), QString());

    store.setValue(QStringLiteral("reader.fontPercent"), 120);
    store.setValue(QStringLiteral("playback.preferredRate"), 1.25);
    store.setValue(QStringLiteral("reader.followsSpokenLine"), false);
    store.setValue(QStringLiteral("library.manualOrder"), QStringList{QStringLiteral("A")});

    EXPECT_EQ(store.integer(QStringLiteral("reader.fontPercent")), 120);
    // No conversion happens between types, even where it would lose nothing, as with the integer
    // 120 read as a real.
    EXPECT_EQ(store.real(QStringLiteral("reader.fontPercent")), std::nullopt);
    EXPECT_EQ(store.string(QStringLiteral("reader.fontPercent")), std::nullopt);
    EXPECT_EQ(store.real(QStringLiteral("playback.preferredRate")), 1.25);
    EXPECT_EQ(store.integer(QStringLiteral("playback.preferredRate")), std::nullopt);
    EXPECT_EQ(store.boolean(QStringLiteral("reader.followsSpokenLine")), false);
    EXPECT_EQ(store.integer(QStringLiteral("reader.followsSpokenLine")), std::nullopt);
    EXPECT_EQ(store.stringList(QStringLiteral("library.manualOrder")), QStringList{QStringLiteral("A")});
    EXPECT_EQ(store.string(QStringLiteral("library.manualOrder")), std::nullopt);

    store.setValue(QStringLiteral("big"), QVariant::fromValue(std::numeric_limits<qulonglong>::max()));
    // The largest unsigned 64-bit number does not fit the signed result, so the read gives nullopt
    // rather than wrapping to -1.
    EXPECT_EQ(store.integer(QStringLiteral("big")), std::nullopt);

    store.remove(QStringLiteral("appearance"));
    EXPECT_FALSE(store.contains(QStringLiteral("appearance")));
}

} // namespace
} // namespace lumavoce
