/*
 * Covers the path from a language identifier to the text shown: the identifier is reduced to a
 * supported code, the code picks a folder with a translation table, and the entry found there may
 * be a format still to be filled. Each stage has a fallback, namely English for the language, the
 * key itself for the text, and the conversion as written for a missing or unsuitable argument. The
 * Lookup tests write their own tables to a temporary folder, so their results do not depend on
 * installed resources.
 */
#include "foundation/localized_text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QTemporaryDir>

namespace lumavoce {
namespace {

TEST(LanguageRule, FirstSubtagOfASupportedLanguageElseEnglish)
{
    // The part before the first - or _ decides, whatever its case: "UK-ua" gives "uk". In "-de"
    // that part is empty, so the later "de" does not count and the result is "en".
    const std::pair<const char*, const char*> cases[] = {
        {"pt-BR", "pt"}, {"pt_PT", "pt"}, {"PT", "pt"},    {"zh-Hans-CN", "zh"}, {"zh_Hant_TW", "zh"},
        {"en-GB", "en"}, {"sv-SE", "en"}, {"ko", "en"},    {"", "en"},           {"-de", "en"},
        {"de", "de"},    {"UK-ua", "uk"}, {"hi_IN", "hi"}, {"ja", "ja"},
    };
    for (const auto& [identifier, code] : cases)
        EXPECT_EQ(appLanguageCodeFor(QString::fromUtf8(identifier)), QLatin1String(code)) << identifier;

    EXPECT_EQ(appLanguageCodeFromPreferred({}), QLatin1String("en"));
    // Only the first preference is considered: an unsupported "sv" leads to English even though
    // the supported "de" comes next.
    EXPECT_EQ(appLanguageCodeFromPreferred({QStringLiteral("sv"), QStringLiteral("de")}), QLatin1String("en"));
    EXPECT_EQ(appLanguageCodeFromPreferred({QStringLiteral("de-AT"), QStringLiteral("sv")}), QLatin1String("de"));

    const QString& code = appLanguageCode();
    EXPECT_NE(std::find(supportedAppLanguageCodes.begin(), supportedAppLanguageCodes.end(), QStringView(code)),
              supportedAppLanguageCodes.end());
    // Equal addresses show that both calls return a reference to the same stored string, not to a
    // fresh one.
    EXPECT_EQ(&code, &appLanguageCode());
    // A locale name looks like "de_DE", so its first two letters are the language.
    EXPECT_EQ(appLocale().name().left(2), code);
}

class Lookup : public ::testing::Test {
protected:
    void table(const QString& code, const QByteArray& json)
    {
        // A failed ASSERT in a helper returns from the helper only; the calling test carries on
        // without its table.
        ASSERT_TRUE(QDir(m_folder.path()).mkpath(code + QStringLiteral(".lproj")));
        // The file object closes at the end of this function, which flushes the table before a
        // lookup reads it.
        QFile file(m_folder.filePath(code + QStringLiteral(".lproj/Localizable.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    QString folder() const { return m_folder.path(); }

    QTemporaryDir m_folder;
};

TEST_F(Lookup, TranslatesFromTheChosenLanguagesTableOnly)
{
    // "Pause" exists in French only, so asking for it in German reveals a search that strays into
    // another language's table.
    table(QStringLiteral("de"), R"({"Play":"Wiedergabe","%lld books":"%lld Bücher","Odd":3})");
    table(QStringLiteral("fr"), R"({"Pause":"Pause française"})");
    // The region is dropped: "de-CH" reads from de.lproj.
    EXPECT_EQ(localizedAppString(QStringLiteral("Play"), u"de-CH", folder()), QStringLiteral("Wiedergabe"));
    // No entry, an entry of the wrong type, another language's entry: the key.
    EXPECT_EQ(localizedAppString(QStringLiteral("Stop"), u"de", folder()), QStringLiteral("Stop"));
    EXPECT_EQ(localizedAppString(QStringLiteral("Odd"), u"de", folder()), QStringLiteral("Odd"));
    EXPECT_EQ(localizedAppString(QStringLiteral("Pause"), u"de", folder()), QStringLiteral("Pause"));
    // No folder for the language (English ships none), an unsupported language, no resources.
    EXPECT_EQ(localizedAppString(QStringLiteral("Play"), u"en", folder()), QStringLiteral("Play"));
    EXPECT_EQ(localizedAppString(QStringLiteral("Play"), u"sv-SE", folder()), QStringLiteral("Play"));
    EXPECT_EQ(localizedAppString(QStringLiteral("Play"), u"de", QString()), QStringLiteral("Play"));
    EXPECT_EQ(localizedAppString(QStringLiteral("Play"), u"de", folder() + QStringLiteral("/missing")),
              QStringLiteral("Play"));
}

TEST_F(Lookup, BrokenOrLinkedTablesGiveTheKey)
{
    table(QStringLiteral("nl"), "{not json");
    EXPECT_EQ(localizedAppString(QStringLiteral("Play"), u"nl", folder()), QStringLiteral("Play"));
    table(QStringLiteral("it"), R"({"Play":"Riproduci"})");
    // The Spanish folder is made by hand because table() would put a regular file where the link
    // has to go.
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("es.lproj")));
    ASSERT_TRUE(QFile::link(folder() + QStringLiteral("/it.lproj/Localizable.json"),
                            folder() + QStringLiteral("/es.lproj/Localizable.json")));
    // The link leads to a valid Italian table, so following it would give "Riproduci". Getting the
    // key back shows that the link was refused.
    EXPECT_EQ(localizedAppString(QStringLiteral("Play"), u"es", folder()), QStringLiteral("Play"));
}

TEST_F(Lookup, FormatKeysKeepTheirPlaceholdersUntilFilled)
{
    table(QStringLiteral("de"), R"({"%lld books":"%lld Bücher","Page %1$lld of %2$lld":"Seite %1$lld von %2$lld"})");
    const QString german = localizedAppString(QStringLiteral("%lld books"), u"de", folder());
    EXPECT_EQ(german, QStringLiteral("%lld Bücher"));
    // The number appears without digit grouping, although German formatting would normally give
    // 12.345.
    EXPECT_EQ(formatAppString(german, {qint64(12345)}, QLocale(QStringLiteral("de"))), QStringLiteral("12345 Bücher"));
    // With no English table the key comes back, so a key must itself be a usable format.
    const QString english = localizedAppString(QStringLiteral("%lld books"), u"en", folder());
    EXPECT_EQ(english, QStringLiteral("%lld books"));
    EXPECT_EQ(formatAppString(english, {qint64(-3)}, QLocale(QStringLiteral("en"))), QStringLiteral("-3 books"));

    const QLocale en(QStringLiteral("en"));
    EXPECT_EQ(formatAppString(localizedAppString(QStringLiteral("Page %1$lld of %2$lld"), u"de", folder()),
                              {qint64(3), qint64(9)}, en),
              QStringLiteral("Seite 3 von 9"));
    // Numbered conversions pick arguments by position, counting from 1: %2$@ takes "Tide" and %1$@
    // takes "Ann". This lets a translation change the word order.
    EXPECT_EQ(formatAppString(QStringLiteral("%2$@ by %1$@"), {QStringLiteral("Ann"), QStringLiteral("Tide")}, en),
              QStringLiteral("Tide by Ann"));
    // 100% stays; a conversion without its argument, or of another kind, stays as written.
    EXPECT_EQ(formatAppString(QStringLiteral("%d%% of %@ %lld %s"), {qint64(50), QStringLiteral("it")}, en),
              QStringLiteral("50% of it %lld %s"));
    // %@ wants text and the argument is an integer, so the conversion is left unfilled.
    EXPECT_EQ(formatAppString(QStringLiteral("%@"), {qint64(1)}, en), QStringLiteral("%@"));
    EXPECT_EQ(formatAppString(QStringLiteral("end %"), {}, en), QStringLiteral("end %"));
}

} // namespace
} // namespace lumavoce
