/*
 * Checks the fixed catalogue of downloadable language packs and the lookups into it. The first
 * test walks all entries and derives what each should hold from its engine kind and ID, then
 * compares the order of the IDs. The others look at the one pack with a speaker number and at how
 * strictly IDs and language codes must match.
 */
#include "speech/engine/voice_pack_catalogue.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace lumavoce {
namespace {

TEST(VoicePackCatalogue, HoldsTheTenPacksInOrder)
{
    const QList<SelectedLanguagePack>& catalog = SelectedLanguagePack::catalog();
    QStringList ids;
    int piper = 0;
    for (const SelectedLanguagePack& entry : catalog) {
        ids << entry.id;
        SCOPED_TRACE(entry.id.toStdString());
        const bool isPiper = entry.engineKind == LanguagePackEngineKind::piper;
        // The bool adds 1 for a Piper pack, giving the count of 3 checked after the loop.
        piper += isPiper;
        EXPECT_EQ(entry.runtimeAvailability,
                  isPiper ? LanguagePackRuntimeAvailability::requiresEngineAndFrontend
                          : LanguagePackRuntimeAvailability::requiresLanguageFrontend);
        // Stops the test unless there is exactly one asset, because first() on an empty list is
        // not allowed.
        ASSERT_EQ(entry.verifiedAuditionAssets.size(), 1);
        const LanguagePackAuditionAsset& voiceFile = entry.verifiedAuditionAssets.first();
        EXPECT_EQ(voiceFile.relativePath, isPiper ? entry.voiceID + ".onnx" : "voices/" + entry.voiceID + ".bin");
        // The digest must be 64 lowercase hex digits; uppercase would fail.
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(voiceFile.sha256).hasMatch());
        EXPECT_EQ(voiceFile.immutableSourceURL.has_value(), isPiper);
        if (!isPiper) {
            EXPECT_EQ(voiceFile.byteCount, 522240);
        }
        // Piper packs list 3 licence sources and the others 1, except that Dutch has 4 and French
        // 2.
        const int expectedSources = entry.id == "piper-nl-NL" ? 4 : isPiper ? 3 : entry.id == "kokoro-fr-FR" ? 2 : 1;
        EXPECT_EQ(entry.licenseSources.size(), expectedSources);
        for (const LanguagePackLicenseSource& source : entry.licenseSources)
            EXPECT_EQ(source.sourceURL.scheme(), "https");
        EXPECT_FALSE(entry.releaseNotes.startsWith(' ') || entry.releaseNotes.endsWith(' ')
                     || entry.releaseNotes.endsWith('\t'));
        // Only the German pack carries speaker numbers; the other nine must leave both fields
        // unset.
        EXPECT_EQ(entry.speakerID.has_value(), entry.id == "piper-de-DE");
        EXPECT_EQ(entry.sourceSpeakerID.has_value(), entry.id == "piper-de-DE");
    }
    EXPECT_EQ(ids,
              (QStringList{"piper-nl-NL", "kokoro-fr-FR", "kokoro-hi-IN", "piper-de-DE", "kokoro-it-IT", "kokoro-ja-JP",
                           "kokoro-zh-CN", "kokoro-pt-BR", "kokoro-es", "piper-uk-UA"}));
    EXPECT_EQ(piper, 3);
    EXPECT_EQ(rawValue(LanguagePackEngineKind::kokoro), "Kokoro");
    EXPECT_EQ(rawValue(LanguagePackEngineKind::piper), "Piper");
}

TEST(VoicePackCatalogue, GermanVoiceIsSpeakerTwo)
{
    const auto german = SelectedLanguagePack::catalogEntry(QStringLiteral("piper-de-DE"));
    ASSERT_TRUE(german);
    // The model's speaker index and the speaker's ID in the source data are separate values, 2 and
    // 2037, and must not be swapped.
    EXPECT_EQ(german->speakerID, 2);
    EXPECT_EQ(german->sourceSpeakerID, "2037");
    EXPECT_EQ(german->voiceName, "MLS 2037");
    EXPECT_EQ(german->verifiedAuditionAssets.first().byteCount, 76961079);
}

TEST(VoicePackCatalogue, LookupsAreExact)
{
    // A null ID means that no pack is expected. Matching does not fall back in either direction:
    // es-ES does not find es, and fr does not find fr-FR. Case counts as well.
    const std::pair<const char*, const char*> byLanguage[] = {
        {"es", "kokoro-es"}, {"fr-FR", "kokoro-fr-FR"}, {"uk-UA", "piper-uk-UA"}, {"es-ES", nullptr},
        {"fr", nullptr},     {"FR-fr", nullptr},        {"fr-fr", nullptr},       {"", nullptr}};
    for (const auto& [code, id] : byLanguage) {
        const auto entry = SelectedLanguagePack::catalogEntryForLanguageCode(QString::fromUtf8(code));
        EXPECT_EQ(entry.has_value(), id != nullptr) << code;
        // A failed EXPECT does not end the loop, so this guards the dereference when the lookup
        // and the table disagree.
        if (entry && id) {
            EXPECT_EQ(entry->id, QString::fromUtf8(id));
        }
    }
    EXPECT_TRUE(SelectedLanguagePack::catalogEntry(QStringLiteral("kokoro-zh-CN")));
    EXPECT_FALSE(SelectedLanguagePack::catalogEntry(QStringLiteral("Kokoro-zh-CN")));
    EXPECT_FALSE(SelectedLanguagePack::catalogEntry(QStringLiteral("kokoro-zh-cn")));
    EXPECT_FALSE(SelectedLanguagePack::catalogEntry(std::nullopt));
    // Index 8 is the ninth entry in the order checked above, so moving a pack breaks this line
    // too.
    EXPECT_EQ(SelectedLanguagePack::catalogEntry(QStringLiteral("kokoro-es")), SelectedLanguagePack::catalog()[8]);
}

} // namespace
} // namespace lumavoce
