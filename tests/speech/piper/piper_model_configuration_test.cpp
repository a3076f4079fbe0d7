/*
 * These tests take a Piper configuration from JSON bytes through decoding, validation against a
 * catalogue entry and a model identity, the conversion of phoneme text into identifiers, and the
 * scales for a speed. They start from one accepted Dutch configuration, and each refusal changes a
 * fresh copy of it, so no edit leaks into the next case. Decoding judges shape and types, while
 * validation judges ranges and the fit with the chosen voice. Results are turned into short
 * strings, which lets the tables compare success and error kinds in one column.
 */
#include "speech/piper/piper_model_configuration.h"

#include "support/speech/piper_fixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <functional>
#include <limits>

using namespace lumavoce;

namespace {

const QString dutch = QStringLiteral("nl_NL-alex-medium");
const QString german = QStringLiteral("de_DE-mls-medium");
const QString ukrainian = QStringLiteral("uk_UA-lada-x_low");

// A linear search by voice. A missing entry records a non-fatal failure and gives back a default
// entry, so the calling test runs on but is still reported as failed.
SelectedLanguagePack pack(const QString& voiceID)
{
    for (const SelectedLanguagePack& entry : SelectedLanguagePack::catalog()) {
        if (entry.voiceID == voiceID)
            return entry;
    }
    ADD_FAILURE() << "no catalogue entry for " << voiceID.toStdString();
    return {};
}

// A configuration the Dutch voice accepts: a, b, c, space and the three reserved symbols.
QJsonObject dutchJson()
{
    // "c" has two identifiers so that the tests can see one symbol expand into several. All
    // identifiers stay below the 256 given as num_symbols, which validation requires.
    QJsonObject map{{"_", QJsonArray{0}},  {"^", QJsonArray{1}},  {"$", QJsonArray{2}},     {" ", QJsonArray{3}},
                    {"a", QJsonArray{14}}, {"b", QJsonArray{15}}, {"c", QJsonArray{16, 17}}};
    return QJsonObject{
        {"audio", QJsonObject{{"sample_rate", 22050}, {"quality", "medium"}}},
        {"inference", QJsonObject{{"noise_scale", 0.667}, {"length_scale", 1.0}, {"noise_w", 0.8}}},
        {"phoneme_type", "espeak"},
        {"phoneme_id_map", map},
        {"num_symbols", 256},
        {"num_speakers", 1},
        {"speaker_id_map", QJsonObject()},
        {"espeak", QJsonObject{{"voice", "nl"}}},
    };
}

// Goes through real JSON bytes, so the parser is exercised too. Use it only for input that has to
// decode: a refusal is recorded as a failure and a default configuration is returned. Tests that
// expect a refusal call decode() directly.
PiperModelConfiguration decoded(const QJsonObject& object)
{
    auto configuration = PiperModelConfiguration::decode(QJsonDocument(object).toJson());
    EXPECT_TRUE(configuration) << (configuration ? "" : configuration.error().message().toStdString());
    return configuration ? *configuration : PiperModelConfiguration();
}

// Errors without a name here become "other", which no table expects, so an unforeseen error shows
// up as a mismatch.
QString outcome(const Status<OptionalSpeechError>& status)
{
    if (status)
        return QStringLiteral("ok");
    switch (status.error()) {
    case OptionalSpeechError::incompatibleModel:
        return QStringLiteral("incompatibleModel");
    case OptionalSpeechError::invalidSelection:
        return QStringLiteral("invalidSelection");
    default:
        return QStringLiteral("other");
    }
}

// The error is a variant, so its alternatives are tested one after another. The last std::get
// throws if the variant holds something else, so a new alternative needs its own branch before it.
QString outcome(const Result<QList<qint64>, PiperConfigurationError>& result)
{
    if (result)
        return QStringLiteral("ok");
    const auto& error = result.error();
    if (std::holds_alternative<SpeechError>(error))
        return std::get<SpeechError>(error) == SpeechError::tooLong ? QStringLiteral("tooLong")
                                                                    : QStringLiteral("speech");
    if (std::holds_alternative<CancellationError>(error))
        return QStringLiteral("cancelled");
    switch (std::get<OptionalSpeechError>(error)) {
    case OptionalSpeechError::unsupportedPhone:
        return QStringLiteral("unsupportedPhone");
    case OptionalSpeechError::invalidChunks:
        return QStringLiteral("invalidChunks");
    default:
        return QStringLiteral("other");
    }
}

void setPath(QJsonObject& object, const QString& outer, const QString& inner, const QJsonValue& value)
{
    // value() and toObject() give a copy, so the edited child has to be inserted again at the end
    // or the change would be lost. A missing outer key gives an empty object, which is then
    // created by that insert.
    QJsonObject child = object.value(outer).toObject();
    // Undefined stands for removing the key. A JSON null is different: it is inserted and the key
    // stays present.
    if (value.isUndefined())
        child.remove(inner);
    else
        child.insert(inner, value);
    object.insert(outer, child);
}

} // namespace

TEST(PiperModelConfiguration, DecodingNeedsEveryRequiredKey)
{
    EXPECT_EQ(decoded(dutchJson()).phoneme_id_map.value("c"), (QList<qint64>{16, 17}));
    // 0.667 has no exact binary form, so the comparison allows for float rounding.
    EXPECT_FLOAT_EQ(decoded(dutchJson()).inference.noise_scale, 0.667f);

    // phoneme_type is not in this list because a configuration without it still decodes; whether
    // that is acceptable depends on the voice and is left to validate().
    const char* required[] = {"audio", "inference", "phoneme_id_map", "num_symbols", "num_speakers", "speaker_id_map"};
    for (const char* key : required) {
        // A fresh object for each key, so exactly one key is missing at a time.
        QJsonObject object = dutchJson();
        object.remove(key);
        EXPECT_FALSE(PiperModelConfiguration::decode(QJsonDocument(object).toJson())) << key;
    }
    QJsonObject noLengthScale = dutchJson();
    setPath(noLengthScale, "inference", "length_scale", QJsonValue::Undefined);
    EXPECT_FALSE(PiperModelConfiguration::decode(QJsonDocument(noLengthScale).toJson()));
    QJsonObject textRate = dutchJson();
    // A number written as text is refused, not converted.
    setPath(textRate, "audio", "sample_rate", "22050");
    EXPECT_FALSE(PiperModelConfiguration::decode(QJsonDocument(textRate).toJson()));
    QJsonObject fractionalID = dutchJson();
    // A fractional identifier is refused, not rounded to 1 or 2.
    setPath(fractionalID, "phoneme_id_map", "a", QJsonArray{1.5});
    EXPECT_FALSE(PiperModelConfiguration::decode(QJsonDocument(fractionalID).toJson()));
    QJsonObject nullType = dutchJson();
    // An explicit null reads the same as an absent phoneme type, and decoding still succeeds.
    nullType.insert("phoneme_type", QJsonValue::Null);
    EXPECT_FALSE(decoded(nullType).phoneme_type.has_value());
    EXPECT_FALSE(PiperModelConfiguration::decode(QByteArray("{\"audio\":")));
}

// Each row edits a valid configuration and names the expected result. Limits are tested from both
// sides where possible, so a change from "at most" to "less than" is noticed.
TEST(PiperModelConfiguration, ValidationTable)
{
    using Edit = std::function<void(QJsonObject&)>;
    struct Case {
        const char* name;
        QString voice;
        Edit edit;
        QString expected;
    };
    // The returned function outlives this call, so it captures by value; references to the
    // parameters would dangle by the time the row runs. The same holds for the helpers below.
    const auto set = [](const char* key, QJsonValue value) {
        return Edit([=](QJsonObject& o) { o.insert(key, value); });
    };
    const auto inner = [](const char* outer, const char* key, QJsonValue value) {
        return Edit([=](QJsonObject& o) { setPath(o, outer, key, value); });
    };
    // Speaker indices count from 0, so the index mapped to "2037" has to be below the speaker
    // count: 2 fits 1024 speakers, but 3 does not fit 3 speakers and 2 does not fit 2.
    const auto germanSpeakers = [](qint64 speakers, qint64 mapped) {
        return Edit([=](QJsonObject& o) {
            o.insert("num_speakers", speakers);
            o.insert("speaker_id_map", QJsonObject{{"2037", mapped}, {"1", 0}});
        });
    };
    // The Ukrainian voice is accepted without a phoneme type and runs at 16000 Hz, so both differ
    // from the Dutch base.
    const Edit ukrainianBase = [](QJsonObject& o) {
        o.remove("phoneme_type");
        setPath(o, "audio", "sample_rate", 16000);
    };
    // The error kind tells which rule refused the row: 1025 speakers exceed the range and give
    // incompatibleModel, while 1024 pass the range but do not suit the Dutch voice and give
    // invalidSelection. Keys are counted in Unicode scalars, not UTF-16 units: e with a combining
    // accent is two scalars and refused, while the astral key is two units but one scalar and
    // accepted. A symbol takes one to eight identifiers, each from 0 to num_symbols - 1, so 256 is
    // refused when there are 256 symbols.
    const Case cases[] = {
        {"valid", dutch, [](QJsonObject&) {}, "ok"},
        {"wrong rate", dutch, inner("audio", "sample_rate", 16000), "incompatibleModel"},
        {"no phoneme type for uk", ukrainian, ukrainianBase, "ok"},
        {"no phoneme type for nl", dutch, [](QJsonObject& o) { o.remove("phoneme_type"); }, "incompatibleModel"},
        {"other phoneme type", dutch, set("phoneme_type", "text"), "incompatibleModel"},
        {"512 symbols", dutch, set("num_symbols", 512), "ok"},
        {"0 symbols", dutch, set("num_symbols", 0), "incompatibleModel"},
        {"513 symbols", dutch, set("num_symbols", 513), "incompatibleModel"},
        {"0 speakers", dutch, set("num_speakers", 0), "incompatibleModel"},
        {"1025 speakers", dutch, set("num_speakers", 1025), "incompatibleModel"},
        {"1024 speakers nl", dutch, set("num_speakers", 1024), "invalidSelection"},
        {"1024 speakers de", german, germanSpeakers(1024, 2), "ok"},
        {"de speaker mapped to 3", german, germanSpeakers(3, 3), "invalidSelection"},
        {"de two speakers", german, germanSpeakers(2, 2), "invalidSelection"},
        {"pad not 0", dutch, inner("phoneme_id_map", "_", QJsonArray{4}), "incompatibleModel"},
        {"start two ids", dutch, inner("phoneme_id_map", "^", QJsonArray{1, 1}), "incompatibleModel"},
        {"two-scalar key", dutch, inner("phoneme_id_map", "e\u0301", QJsonArray{5}), "incompatibleModel"},
        {"astral key", dutch, inner("phoneme_id_map", "\U0001D11E", QJsonArray{5}), "ok"},
        {"empty ids", dutch, inner("phoneme_id_map", "d", QJsonArray{}), "incompatibleModel"},
        {"nine ids", dutch, inner("phoneme_id_map", "d", QJsonArray{1, 1, 1, 1, 1, 1, 1, 1, 1}), "incompatibleModel"},
        {"eight ids", dutch, inner("phoneme_id_map", "d", QJsonArray{1, 1, 1, 1, 1, 1, 1, 1}), "ok"},
        {"negative id", dutch, inner("phoneme_id_map", "d", QJsonArray{-1}), "incompatibleModel"},
        {"id = num_symbols", dutch, inner("phoneme_id_map", "d", QJsonArray{256}), "incompatibleModel"},
        {"length 0.25", dutch, inner("inference", "length_scale", 0.25), "ok"},
        {"length 4", dutch, inner("inference", "length_scale", 4), "ok"},
        {"length 0.24", dutch, inner("inference", "length_scale", 0.24), "incompatibleModel"},
        {"length 4.01", dutch, inner("inference", "length_scale", 4.01), "incompatibleModel"},
        {"noise -0.01", dutch, inner("inference", "noise_scale", -0.01), "incompatibleModel"},
        {"noise_w 2.01", dutch, inner("inference", "noise_w", 2.01), "incompatibleModel"},
    };
    for (const Case& c : cases) {
        QJsonObject object = dutchJson();
        if (c.voice == german)
            object.insert("speaker_id_map", QJsonObject{{"2037", 2}});
        // The edit runs last, so a speaker map it sets replaces the one inserted above.
        c.edit(object);
        const SelectedLanguagePack entry = pack(c.voice);
        const auto identity = PiperModelIdentity::forVoice(c.voice);
        ASSERT_TRUE(identity);
        // decoded() records a failure of its own if the JSON is refused, so each edit has to leave
        // a configuration that still decodes and is turned down by validate() alone.
        EXPECT_EQ(outcome(decoded(object).validate(entry, identity)), c.expected) << c.name;
    }

    // From here on the arguments are wrong, not the JSON: another engine kind, no identity, and a
    // source speaker the map does not hold.
    SelectedLanguagePack kokoro = pack(dutch);
    kokoro.engineKind = LanguagePackEngineKind::kokoro;
    EXPECT_EQ(outcome(decoded(dutchJson()).validate(kokoro, PiperModelIdentity::forVoice(dutch))), "incompatibleModel");
    EXPECT_EQ(outcome(decoded(dutchJson()).validate(pack(dutch), std::nullopt)), "incompatibleModel");
    SelectedLanguagePack wrongSource = pack(german);
    wrongSource.sourceSpeakerID = QStringLiteral("2038");
    QJsonObject germanObject = dutchJson();
    // The map now holds "2037" and "1" but not "2038", so the lookup of the source speaker finds
    // nothing although the speaker count and index fit.
    germanSpeakers(3, 2)(germanObject);
    EXPECT_EQ(outcome(decoded(germanObject).validate(wrongSource, PiperModelIdentity::forVoice(german))),
              "invalidSelection");
}

TEST(PiperModelConfiguration, IdentityTableHoldsTheThreeVoices)
{
    EXPECT_EQ(PiperModelIdentity::table().size(), 3);
    EXPECT_EQ(PiperModelIdentity::forVoice(dutch)->configurationBytes, 4965);
    EXPECT_EQ(PiperModelIdentity::forVoice(german)->configurationBytes, 8948);
    // This is the rate that ukrainianBase writes; the two have to agree for that row to validate.
    EXPECT_EQ(PiperModelIdentity::forVoice(ukrainian)->sampleRate, 16000);
    // An unknown voice gives an empty result, which validate() then refuses as incompatibleModel.
    EXPECT_FALSE(PiperModelIdentity::forVoice(QStringLiteral("ff_siwis")));
}

TEST(PiperText, PhonemeIdentifiers)
{
    QJsonObject object = dutchJson();
    // Eight identifiers is the most a symbol may have. With them a text can reach the identifier
    // limit while still under the limit of 510 characters.
    setPath(object, "phoneme_id_map", "d", QJsonArray{5, 5, 5, 5, 5, 5, 5, 5});
    const PiperModelConfiguration configuration = decoded(object);
    // The start 1 and a pad 0 come first, then each symbol's identifiers followed by one pad, then
    // the end 2. The pad follows the whole group, so "c" gives 16, 17, 0 and not 16, 0, 17, 0. The
    // tab, line break, paragraph separator and no-break space below all become the plain space, 3.
    const QList<qint64> expected{1, 0, 14, 0, 15, 0, 3, 0, 16, 17, 0, 2};
    for (const QString& text : {QStringLiteral("ab c"), QStringLiteral("ab\tc"), QStringLiteral("ab\nc"),
                                QStringLiteral("ab\u2029c"), QStringLiteral("ab\u00a0c")}) {
        auto ids = PiperText::phonemeIDs(text, configuration, CancellationToken());
        ASSERT_TRUE(ids);
        EXPECT_EQ(*ids, expected);
    }
    struct Case {
        QString text;
        QString expected;
    };
    // Empty text shares its error with text over 510 characters, but text of white space alone is
    // invalidChunks. The reserved symbols are in the map and are still refused inside text, since
    // their identifiers mark padding, start and end.
    const Case cases[] = {
        {QString(), "tooLong"},
        {QString(510, u'a'), "ok"},
        {QString(511, u'a'), "tooLong"},
        {QStringLiteral(" \t \n"), "invalidChunks"},
        {QStringLiteral("a_b"), "unsupportedPhone"},
        {QStringLiteral("a^"), "unsupportedPhone"},
        {QStringLiteral("$"), "unsupportedPhone"},
        {QStringLiteral("ax"), "unsupportedPhone"},
        {QString(510, u'c'), "ok"},            // 2 + 510 * 3 identifiers
        {QString(454, u'd'), "ok"},            // 2 + 454 * 9 = 4088 identifiers before the end
        {QString(455, u'd'), "invalidChunks"}, // 4097 before the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(PiperText::phonemeIDs(c.text, configuration, CancellationToken())), c.expected)
            << c.text.size();

    // The text is valid and the token is cancelled before the call, so only the token can explain
    // the error.
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(outcome(PiperText::phonemeIDs(QStringLiteral("ab"), configuration, cancelled)), "cancelled");
}

// The scales come in the order noise_scale, length_scale, noise_w. Only the length depends on the
// speed, as length_scale / speed: 1.0 / 2.0 = 0.5, so faster speech gets shorter sounds.
TEST(PiperModelConfiguration, ScalesFollowTheSpeed)
{
    const PiperModelConfiguration configuration = decoded(dutchJson());
    auto fast = configuration.scales(2.0f);
    ASSERT_TRUE(fast);
    EXPECT_FLOAT_EQ((*fast)[0], 0.667f);
    EXPECT_FLOAT_EQ((*fast)[1], 0.5f);
    EXPECT_FLOAT_EQ((*fast)[2], 0.8f);
    EXPECT_TRUE(configuration.scales(0.5f));
    // Speeds from 0.5 to 2.0 are accepted, both ends included. NaN needs its own case because it
    // compares false with everything, so a test for "too small or too large" alone would let it
    // through.
    for (float speed : {0.4f, 0.49f, 2.01f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        auto refused = configuration.scales(speed);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), OptionalSpeechError::invalidRate);
    }
}
