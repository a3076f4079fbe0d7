/*
 * Tests what the resource loader accepts and how it reports what it refuses. The small fixture is
 * first loaded as it stands, then with a bad digest, size or syntax, and then with one edit at a
 * time to its JSON. The outcomes pass through kindOf, where an empty optional stands for a
 * successful load, so one table can list both accepted and refused input. Cancellation has its own
 * test because it is reported as a different error type.
 */
#include "mandarin_fixture.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using namespace lumavoce::testing;
using Kind = MandarinFrontendError::Kind;

// A cancelled load also returns an empty optional, which would look like success to the tables.
// The recorded failure keeps such a row from passing.
std::optional<Kind> kindOf(const Result<MandarinLegacyFrontend, MandarinFrontendFailure>& loaded)
{
    if (loaded)
        return std::nullopt;
    if (const auto* error = std::get_if<MandarinFrontendError>(&loaded.error()))
        return error->kind;
    ADD_FAILURE() << "cancelled";
    return std::nullopt;
}

TEST(MandarinResourceLoading, TheFixtureLoadsWithItsPinnedDigest)
{
    const QJsonObject pin = QJsonDocument::fromJson(readFixtureFile(QStringLiteral("pins.json"))).object();
    const QByteArray bytes = mandarinFixtureBytes();
    // Compared first, so that a fixture file out of step with pins.json shows up as a size
    // difference and not only as a failed load.
    ASSERT_EQ(pin.value(u"size").toInteger(), bytes.size());
    const auto loaded = MandarinLegacyFrontend::loadResources(bytes, pin.value(u"sha256").toString());
    ASSERT_TRUE(loaded);
    // These lengths are derived from the tables: the longest entry in frequencies has three
    // characters, such as 中国人, and the longest phrase has two.
    EXPECT_EQ(loaded->maximumWordLength(), 3);
    EXPECT_EQ(loaded->maximumPhraseLength(), 2);
    EXPECT_EQ(loaded->resources().characters.value(U'女'), QStringLiteral("nü3"));
    // Stored exactly at the minimum, the value that marks a state in which no text can start.
    EXPECT_EQ(loaded->resources().hmmStart[MandarinLegacyFrontend::E], MandarinLegacyFrontend::minimumLogProbability);
}

TEST(MandarinResourceLoading, DigestAndSizeAreCheckedBeforeTheContent)
{
    const QByteArray bytes = mandarinFixtureBytes();
    const QString digest = hexDigest(sha256(bytes));
    struct Case {
        const char* name;
        QByteArray data;
        QString digest;
        Kind expected;
    };
    // The rows show the order of the checks. A malformed digest is invalidResource, while a
    // well-formed one that differs is a checksum mismatch. The oversized data does not match its
    // digest either, yet gives invalidResource, so size is tested before the digest is compared.
    // The last row carries its own correct digest and therefore gets as far as the JSON parser.
    const Case cases[] = {
        {"63 digits", bytes, digest.left(63), Kind::invalidResource},
        {"upper case", bytes, digest.toUpper(), Kind::invalidResource},
        {"other digest", bytes, QString(64, u'0'), Kind::resourceChecksumMismatch},
        {"16 MiB and one byte", QByteArray(16 * 1024 * 1024 + 1, ' '), digest, Kind::invalidResource},
        {"not JSON", "{", hexDigest(sha256("{")), Kind::invalidResource},
    };
    for (const Case& each : cases)
        EXPECT_EQ(kindOf(MandarinLegacyFrontend::loadResources(each.data, each.digest)), each.expected) << each.name;
}

TEST(MandarinResourceLoading, EveryEntryIsChecked)
{
    constexpr double minimum = MandarinLegacyFrontend::minimumLogProbability;
    struct Case {
        const char* name;
        // Changes the parsed fixture in place before it is loaded. The digest must be taken after
        // the edit, or every row would end in a checksum mismatch instead of the outcome listed.
        std::function<void(QJsonObject&)> edit;
        std::optional<Kind> expected; // nothing: loads
    };
    // Most refusals stand beside a near neighbour that loads, which pins down the exact limit.
    // When a rule in the loader changes, both rows of such a pair need another look.
    const Case cases[] = {
        {"schema 2, legacy identity", [](QJsonObject& o) { o["identity"] = MandarinLegacyFrontend::legacyIdentity; },
         Kind::invalidResource},
        {"schema 1, legacy identity",
         [](QJsonObject& o) {
             // Schema and identity are accepted only as a matching pair. The legacy identity loads
             // here under schema 1, while the row above shows it refused under schema 2.
             o["schema"] = 1;
             o["identity"] = MandarinLegacyFrontend::legacyIdentity;
         },
         std::nullopt},
        {"schema 3", [](QJsonObject& o) { o["schema"] = 3; }, Kind::invalidResource},
        {"a key missing", [](QJsonObject& o) { o.remove("phrases"); }, Kind::invalidResource},
        {"total of 0", [](QJsonObject& o) { o["totalFrequency"] = 0; }, Kind::invalidResource},
        {"frequency 0",
         [](QJsonObject& o) {
             setNested(o, {"frequencies", "你好"}, 0);
         },
         Kind::invalidResource},
        {"frequency above the total",
         [](QJsonObject& o) {
             // One more than the fixture's total of 60000000. A word counted more often than all
             // words together would have a probability above 1, and so a positive logarithm.
             setNested(o, {"frequencies", "你好"}, 60000001);
         },
         Kind::invalidResource},
        {"frequency equal to the total",
         [](QJsonObject& o) {
             // Equality is allowed: the probability is then exactly 1 and its logarithm 0.
             setNested(o, {"frequencies", "你好"}, 60000000);
         },
         std::nullopt},
        {"fractional frequency",
         [](QJsonObject& o) {
             setNested(o, {"frequencies", "你好"}, 2.5);
         },
         Kind::invalidResource},
        {"word with a Latin letter",
         [](QJsonObject& o) {
             setNested(o, {"frequencies", "你a"}, 5);
         },
         Kind::invalidResource},
        {"word of 129 characters",
         [](QJsonObject& o) {
             // One character over the limit of 128. The next row uses exactly 128 and loads.
             setNested(o, {"frequencies", QString(129, QChar(0x4E00))}, 5);
         },
         Kind::invalidResource},
        {"word of 128 characters",
         [](QJsonObject& o) {
             setNested(o, {"frequencies", QString(128, QChar(0x4E00))}, 5);
         },
         std::nullopt},
        {"no frequencies", [](QJsonObject& o) { o["frequencies"] = QJsonObject(); }, Kind::invalidResource},
        {"two-scalar characters key",
         [](QJsonObject& o) {
             // A key in characters must be a single Han character, so a word is refused even when
             // its value is a readable syllable.
             setNested(o, {"characters", "你好"}, "ni3");
         },
         Kind::invalidResource},
        {"characters key not Han",
         [](QJsonObject& o) {
             setNested(o, {"characters", "a"}, "a1");
         },
         Kind::invalidResource},
        {"unreadable character syllable",
         [](QJsonObject& o) {
             setNested(o, {"characters", "你"}, "r5");
         },
         Kind::invalidResource},
        {"phrase with too few syllables",
         [](QJsonObject& o) {
             // A phrase needs one syllable for each character: two characters with one syllable
             // are refused.
             setNested(o, {"phrases", "你好"}, QJsonArray{"ni3"});
         },
         Kind::invalidResource},
        {"phrase with a bad syllable",
         [](QJsonObject& o) {
             // Each syllable of a phrase must convert, not just the first. The count is right
             // here, so only the second syllable can cause the refusal.
             setNested(o, {"phrases", "你好"}, QJsonArray{"ni3", "huar1"});
         },
         Kind::invalidResource},
        {"empty phrases", [](QJsonObject& o) { o["phrases"] = QJsonObject(); }, std::nullopt},
        {"start M of -3",
         [](QJsonObject& o) {
             // M must stay at the minimum as a start, so even an unlikely but possible score is
             // refused.
             setNested(o, {"hmmStart", "M"}, -3.0);
         },
         Kind::invalidResource},
        {"start B impossible",
         [](QJsonObject& o) {
             // The opposite rule holds for B, whose start score may not be the minimum.
             setNested(o, {"hmmStart", "B"}, minimum);
         },
         Kind::invalidResource},
        {"start S missing",
         [](QJsonObject& o) {
             // toObject returns a copy, so the shortened object has to be written back for the
             // edit to take effect.
             QJsonObject start = o["hmmStart"].toObject();
             start.remove("S");
             o["hmmStart"] = start;
         },
         Kind::invalidResource},
        {"B goes to E, M and S",
         [](QJsonObject& o) {
             // Each state has a fixed set of followers. B may lead to E and M only, so an added S
             // is refused even with a valid score.
             setNested(o, {"hmmTransition", "B", "S"}, -1.0);
         },
         Kind::invalidResource},
        {"E lacks S",
         [](QJsonObject& o) {
             // Replaces the whole row. Its followers must be complete as well as permitted, and E
             // needs both B and S.
             setNested(o, {"hmmTransition", "E"}, QJsonObject{{"B", -0.1}});
         },
         Kind::invalidResource},
        {"positive transition",
         [](QJsonObject& o) {
             // Scores are logarithms of probabilities, so 0 is the highest that makes sense.
             setNested(o, {"hmmTransition", "S", "S"}, 0.5);
         },
         Kind::invalidResource},
        {"transition below the minimum",
         [](QJsonObject& o) {
             setNested(o, {"hmmTransition", "S", "S"}, -3.15e100);
         },
         Kind::invalidResource},
        {"two-scalar emission key",
         [](QJsonObject& o) {
             setNested(o, {"hmmEmission", "S", "的的"}, -1.0);
         },
         Kind::invalidResource},
        {"empty emission row",
         [](QJsonObject& o) {
             // An empty row means that the state knows no characters, which is allowed. Leaving
             // the row out altogether, as in the next case, is not.
             setNested(o, {"hmmEmission", "M"}, QJsonObject());
         },
         std::nullopt},
        {"emission row missing",
         [](QJsonObject& o) {
             QJsonObject emission = o["hmmEmission"].toObject();
             emission.remove("M");
             o["hmmEmission"] = emission;
         },
         Kind::invalidResource},
        {"unknown keys ignored", [](QJsonObject& o) { o["comment"] = "x"; }, std::nullopt},
    };
    // Both sides are optionals, so the same comparison covers a load that should succeed and one
    // that should be refused.
    for (const Case& each : cases)
        EXPECT_EQ(kindOf(loadEdited(each.edit)), each.expected) << each.name;
}

TEST(MandarinResourceLoading, ACancelledLoadEndsWithTheCancellationError)
{
    // Cancelled before the load begins. The bytes and the digest are both good, so only the token
    // can make the load fail.
    CancellationToken token;
    token.cancel();
    const QByteArray bytes = mandarinFixtureBytes();
    const auto loaded = MandarinLegacyFrontend::loadResources(bytes, hexDigest(sha256(bytes)), token);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(loaded.error()));
}

} // namespace
} // namespace lumavoce
