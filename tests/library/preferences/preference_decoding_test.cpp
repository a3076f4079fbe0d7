/*
 * Checks how loosely typed stored values become usable settings. Each decoder takes a QVariant,
 * often an optional one, whose type cannot be relied on, and answers unsuitable input with a
 * default, an empty result or a skipped entry instead of an error. The cases therefore concentrate
 * on wrong types, limits and near misses in spelling.
 */
#include "library/preferences/preference_decoding.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumavoce {
namespace {

// A whole number is clamped to 70 through 160, so 55 gives 70 and 200 gives 160. A floating value
// counts when it is whole: 100.0 is kept, while 100.5, infinity and NaN fall back to 90. Booleans
// and numeric text are not numbers here. With no percentage, the named size decides, and its
// spelling is case-sensitive: "large" gives 115 but "Large" gives 90. When both are usable, the
// percentage wins.
TEST(PreferenceDecoding, TextSizeFromEitherKey)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        std::optional<QVariant> fontPercent;
        std::optional<QVariant> textSize;
        int expected;
    } cases[] = {
        {QVariant(200), std::nullopt, 160},
        {QVariant(55), std::nullopt, 70},
        {QVariant(120), QVariant(QStringLiteral("small")), 120},
        {QVariant::fromValue(qint64(1) << 62), std::nullopt, 160},
        {QVariant::fromValue(std::numeric_limits<qulonglong>::max()), std::nullopt, 160},
        {QVariant(-5), std::nullopt, 70},
        {QVariant(100.0), std::nullopt, 100},
        {QVariant(1e300), std::nullopt, 160},
        {QVariant(100.5), std::nullopt, 90},
        {QVariant::fromValue(130.0f), std::nullopt, 130},
        {QVariant(infinity), std::nullopt, 90},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), std::nullopt, 90},
        {QVariant(true), std::nullopt, 90},
        {QVariant(QStringLiteral("120")), std::nullopt, 90},
        {std::nullopt, QVariant(QStringLiteral("small")), 80},
        {std::nullopt, QVariant(QStringLiteral("standard")), 90},
        {std::nullopt, QVariant(QStringLiteral("large")), 115},
        {std::nullopt, QVariant(QStringLiteral("larger")), 130},
        {std::nullopt, QVariant(QStringLiteral("Large")), 90},
        {std::nullopt, QVariant(115), 90},
        {std::nullopt, std::nullopt, 90},
    };
    for (const auto& row : cases)
        EXPECT_EQ(decodeReaderFontPercent(row.fontPercent, row.textSize), row.expected)
            << (row.fontPercent ? row.fontPercent->toString().toStdString() : "none") << " / "
            << (row.textSize ? row.textSize->toString().toStdString() : "none");
}

TEST(PreferenceDecoding, DictionariesRatesAndIdentifiers)
{
    const QVariantMap texts{{QStringLiteral("A"), QStringLiteral("en")}, {QStringLiteral("B"), QStringLiteral("fr")}};
    EXPECT_EQ(stringDictionaryFromAnyDictionary(QVariant(texts)),
              (QMap<QString, QString>{{QStringLiteral("A"), QStringLiteral("en")},
                                      {QStringLiteral("B"), QStringLiteral("fr")}}));
    // One value that is not text empties the whole dictionary; the valid A and B entries are not
    // returned on their own.
    QVariantMap mixed = texts;
    mixed.insert(QStringLiteral("C"), 3);
    EXPECT_TRUE(stringDictionaryFromAnyDictionary(QVariant(mixed)).isEmpty());
    EXPECT_TRUE(stringDictionaryFromAnyDictionary(QVariant(QStringLiteral("A"))).isEmpty());
    EXPECT_TRUE(stringDictionaryFromAnyDictionary(std::nullopt).isEmpty());

    // A missing rate stays missing so that a caller can tell it apart, whereas a stored value of
    // the wrong type becomes 1.0.
    EXPECT_EQ(storedPlaybackRate(std::nullopt), std::nullopt);
    EXPECT_EQ(storedPlaybackRate(QVariant(true)), 1.0f);
    EXPECT_EQ(storedPlaybackRate(QVariant(QStringLiteral("1.25"))), 1.0f);
    EXPECT_EQ(storedPlaybackRate(QVariant(3)), 3.0f);
    EXPECT_EQ(storedPlaybackRate(QVariant(1.1)), 1.1f);

    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2b1e-6c1d-4a4c-9d7e-0b1a2c3d4e5f"));
    // Both hyphenated spellings are accepted whatever their case, so the same identifier appears
    // twice in the result: duplicates are kept, in order. The braced and unhyphenated forms are
    // dropped. The null identifier is a valid entry, so a null QUuid in the result does not mean
    // that parsing failed.
    const QStringList stored{QStringLiteral("6f1c2b1e-6c1d-4a4c-9d7e-0b1a2c3d4e5f"),
                             QStringLiteral("not a uuid"),
                             QStringLiteral("{6f1c2b1e-6c1d-4a4c-9d7e-0b1a2c3d4e5f}"),
                             QStringLiteral("6f1c2b1e6c1d4a4c9d7e0b1a2c3d4e5f"),
                             QStringLiteral("6F1C2B1E-6C1D-4A4C-9D7E-0B1A2C3D4E5F"),
                             QStringLiteral("00000000-0000-0000-0000-000000000000")};
    EXPECT_EQ(uuidsFromStoredTexts(stored), (QList<QUuid>{id, id, QUuid()}));
    EXPECT_EQ(storedUUIDText(id), QStringLiteral("6F1C2B1E-6C1D-4A4C-9D7E-0B1A2C3D4E5F"));
}

} // namespace
} // namespace lumavoce
