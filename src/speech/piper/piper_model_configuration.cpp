/*
 * Decodes a Piper voice's JSON configuration, checks it against the pack and the pinned identity,
 * and computes model inputs from it. Decoding settles only presence and type; validation then
 * enforces ranges, reserved symbols and speaker rules. The identifier mapping relies on those
 * rules, because it writes the start, pad and end identifiers as constants without looking them
 * up. A configuration should therefore be decoded, validated and only then used for scales or
 * phoneme identifiers.
 */
#include "speech/piper/piper_model_configuration.h"

#include <QChar>
#include <QJsonObject>

#include <cmath>

namespace lumavoce {

namespace {

// These two voices have rules of their own in validate: the first may lack a phoneme type, and the
// second must name a particular speaker.
const QString ukrainianVoice = QStringLiteral("uk_UA-lada-x_low");
const QString germanVoice = QStringLiteral("de_DE-mls-medium");

// phonemeIDs writes these three values directly, and validate refuses a configuration whose map
// gives other values for ^, _ and $.
constexpr qint64 startID = 1;
constexpr qint64 padID = 0;
constexpr qint64 endID = 2;
constexpr qsizetype maximumScalars = 510;
// Separate from the scalar limit because one symbol may map to several identifiers. With one each,
// 510 scalars give 2 + 2 * 510 = 1022, but with eight each they would give 2 + 9 * 510 = 4592,
// which is too many.
constexpr qsizetype maximumIDsBeforeEnd = 4096;

// The scalars of a text; a lone surrogate stands for itself (it matches no map key).
template<class F>
bool forEachScalar(const QString& text, F&& visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid surrogate pair is visited once, as one scalar with its two-unit text. The bounds
        // test comes before the look at the next unit, so a high surrogate at the end of the text
        // is handled as a lone one.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (!visit(QChar::surrogateToUcs4(c, text.at(i + 1)), text.mid(i, 2)))
                return false;
            // Skips the low half, which was visited together with the high one.
            ++i;
        } else if (!visit(char32_t(c.unicode()), QString(c))) {
            return false;
        }
    }
    return true;
}

bool isSingleScalar(const QString& key)
{
    // One ordinary unit or one proper surrogate pair passes. An empty key, a lone surrogate and a
    // key of two ordinary letters do not.
    if (key.size() == 1)
        return !key.at(0).isSurrogate();
    return key.size() == 2 && key.at(0).isHighSurrogate() && key.at(1).isLowSurrogate();
}

Result<PiperModelConfiguration::Audio, JsonError> decodeAudio(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    PiperModelConfiguration::Audio audio{read.required<qint64>(u"sample_rate")};
    if (!read)
        return fail(read.error());
    return audio;
}

Result<PiperModelConfiguration::Inference, JsonError> decodeInference(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    PiperModelConfiguration::Inference inference;
    // The three members are read in a row and the reader is asked once afterwards, so a partly
    // filled value is never returned.
    inference.noise_scale = read.required<float>(u"noise_scale");
    inference.length_scale = read.required<float>(u"length_scale");
    inference.noise_w = read.required<float>(u"noise_w");
    if (!read)
        return fail(read.error());
    return inference;
}

// A required member that must be a JSON object; reports through the reader.
std::optional<QJsonObject> requiredObject(JsonObjectReader& read, QStringView key)
{
    if (!read)
        return std::nullopt;
    const QJsonValue value = read.object().value(key);
    // Tested before the type, so that an absent or null member is reported as missing and not as
    // the wrong type.
    if (value.isUndefined() || value.isNull()) {
        read.refuse(key, JsonError::Kind::missingKey);
        return std::nullopt;
    }
    if (!value.isObject()) {
        read.refuse(key, JsonError::Kind::wrongType, QStringLiteral("expected an object"));
        return std::nullopt;
    }
    return value.toObject();
}

} // namespace

Result<PiperModelConfiguration, JsonError> PiperModelConfiguration::decode(QByteArrayView json)
{
    auto parsed = parseJson(json);
    if (!parsed)
        return parsed.failure();
    const JsonPath root = JsonPath::root();
    JsonObjectReader read(*parsed, root);
    PiperModelConfiguration configuration;
    // When the document itself could not be opened as an object, the members are skipped and the
    // reader's error is returned at the end.
    if (read) {
        const QJsonValue audio = read.object().value(u"audio");
        if (audio.isUndefined() || audio.isNull()) {
            read.refuse(u"audio", JsonError::Kind::missingKey);
        } else if (auto decoded = decodeAudio(audio, root.key(u"audio"))) {
            configuration.audio = *decoded;
        } else {
            // A nested failure is returned at once because it comes from its own reader and
            // already carries the path below the root.
            return decoded.failure();
        }
    }
    if (read) {
        const QJsonValue inference = read.object().value(u"inference");
        if (inference.isUndefined() || inference.isNull()) {
            read.refuse(u"inference", JsonError::Kind::missingKey);
        } else if (auto decoded = decodeInference(inference, root.key(u"inference"))) {
            configuration.inference = *decoded;
        } else {
            return decoded.failure();
        }
    }
    // Absence is accepted here; whether the voice may lack it is decided in validate.
    configuration.phoneme_type = read.optional<QString>(u"phoneme_type");
    if (const auto map = requiredObject(read, u"phoneme_id_map")) {
        const JsonPath mapPath = root.key(u"phoneme_id_map");
        for (auto entry = map->constBegin(); entry != map->constEnd(); ++entry) {
            const QString key = entry.key();
            // The key is part of the path, so a bad identifier list is reported against the symbol
            // it belongs to.
            auto ids = fromJson<QList<qint64>>(entry.value(), mapPath.key(key));
            if (!ids)
                return ids.failure();
            configuration.phoneme_id_map.insert(key, *ids);
        }
    }
    configuration.num_symbols = read.required<qint64>(u"num_symbols");
    configuration.num_speakers = read.required<qint64>(u"num_speakers");
    if (const auto map = requiredObject(read, u"speaker_id_map")) {
        const JsonPath mapPath = root.key(u"speaker_id_map");
        for (auto entry = map->constBegin(); entry != map->constEnd(); ++entry) {
            const QString key = entry.key();
            auto id = fromJson<qint64>(entry.value(), mapPath.key(key));
            if (!id)
                return id.failure();
            configuration.speaker_id_map.insert(key, *id);
        }
    }
    // The refusals and required reads above do not return by themselves, so their error is
    // collected here before the configuration is handed out.
    if (!read)
        return fail(read.error());
    return configuration;
}

Status<OptionalSpeechError> PiperModelConfiguration::validate(const SelectedLanguagePack& pack) const
{
    return validate(pack, PiperModelIdentity::forVoice(pack.voiceID));
}

Status<OptionalSpeechError> PiperModelConfiguration::validate(const SelectedLanguagePack& pack,
                                                              const std::optional<PiperModelIdentity>& identity) const
{
    const auto incompatible = fail(OptionalSpeechError::incompatibleModel);
    if (pack.engineKind != LanguagePackEngineKind::piper || !identity)
        return incompatible;
    if (audio.sample_rate != identity->sampleRate)
        return incompatible;
    // A phoneme type that is given must be espeak for every voice. When it is missing, only the
    // Ukrainian voice passes.
    if (phoneme_type ? *phoneme_type != u"espeak" : pack.voiceID != ukrainianVoice)
        return incompatible;
    // num_symbols has to be bounded first, since it serves as the upper limit for the identifiers
    // below.
    if (num_symbols < 1 || num_symbols > 512 || num_speakers < 1 || num_speakers > 1024)
        return incompatible;
    // The symbol must map to a list of exactly this one identifier. A pad mapped to {0, 0} would
    // not pass.
    const auto mapsTo = [this](const QString& symbol, qint64 id) {
        const auto found = phoneme_id_map.constFind(symbol);
        return found != phoneme_id_map.constEnd() && *found == QList<qint64>{id};
    };
    if (phoneme_id_map.isEmpty() || !mapsTo(QStringLiteral("_"), padID) || !mapsTo(QStringLiteral("^"), startID)
        || !mapsTo(QStringLiteral("$"), endID))
        return incompatible;
    for (auto entry = phoneme_id_map.constBegin(); entry != phoneme_id_map.constEnd(); ++entry) {
        // phonemeIDs looks up one scalar at a time, so a longer key could never be matched.
        if (!isSingleScalar(entry.key()) || entry->isEmpty() || entry->size() > 8)
            return incompatible;
        for (qint64 id : *entry) {
            // Identifiers count from zero: with 256 symbols, 255 is the highest allowed and 256 is
            // refused.
            if (id < 0 || id >= num_symbols)
                return incompatible;
        }
    }
    // The lower bound of length_scale also matters to scales(), which divides it by at most 2, so
    // the result is never below 0.125.
    const auto within = [](float value, float low, float high) { return value >= low && value <= high; };
    if (!std::isfinite(inference.noise_scale) || !std::isfinite(inference.length_scale)
        || !std::isfinite(inference.noise_w) || !within(inference.noise_scale, 0, 2) || !within(inference.noise_w, 0, 2)
        || !within(inference.length_scale, 0.25f, 4))
        return incompatible;

    // The speaker is judged last, so invalidSelection means that everything else about the
    // configuration agreed.
    const auto wrongSpeaker = fail(OptionalSpeechError::invalidSelection);
    // Speaker identifiers count from zero, so identifier 2 needs at least three speakers. The
    // source name 2037 must lead to 2 both in the pack and in the file's own map. Every other
    // voice must have a single speaker and a pack that names none.
    if (pack.voiceID == germanVoice) {
        const auto mapped = speaker_id_map.constFind(QStringLiteral("2037"));
        if (num_speakers < 3 || pack.speakerID != std::optional<qint64>(2)
            || pack.sourceSpeakerID != std::optional<QString>(QStringLiteral("2037"))
            || mapped == speaker_id_map.constEnd() || *mapped != 2)
            return wrongSpeaker;
    } else if (num_speakers != 1 || pack.speakerID) {
        return wrongSpeaker;
    }
    return success();
}

Result<std::array<float, 3>, OptionalSpeechError> PiperModelConfiguration::scales(float speed) const
{
    if (!std::isfinite(speed) || speed < 0.5f || speed > 2.0f)
        return fail(OptionalSpeechError::invalidRate);
    // Dividing makes faster speech shorter: a length_scale of 1.0 at speed 2.0 gives 0.5, and at
    // speed 0.5 gives 2.0. The noise values do not depend on the speed.
    return std::array<float, 3>{inference.noise_scale, inference.length_scale / speed, inference.noise_w};
}

Result<QList<qint64>, PiperConfigurationError> PiperText::phonemeIDs(const QString& phonemes,
                                                                     const PiperModelConfiguration& configuration,
                                                                     const CancellationToken& token)
{
    qsizetype scalars = 0;
    // A counting pass before any mapping. It stops at the 511th scalar, so an overlong text is
    // refused without being walked to its end.
    forEachScalar(phonemes, [&](char32_t, const QString&) { return ++scalars <= maximumScalars; });
    if (scalars == 0 || scalars > maximumScalars)
        return fail(PiperConfigurationError(SpeechError::tooLong));

    // For symbols a, space and b mapped to 14, 3 and 15, the text "a b" becomes 1, 0, 14, 0, 3, 0,
    // 15, 0, 2. That is nine values, the 2 + 2 * 3 + 1 reserved below.
    QList<qint64> ids{startID, padID};
    ids.reserve(2 + 2 * scalars + 1);
    std::optional<PiperConfigurationError> failure;
    bool holdsPhoneme = false;
    const QString space = QStringLiteral(" ");
    forEachScalar(phonemes, [&](char32_t scalar, const QString& text) {
        if (token.isCancelled()) {
            failure = CancellationError{};
            return false;
        }
        // Both choices are lvalues of the same type, so the reference binds to one of the two
        // strings and no copy is made. The address comparison further down depends on this.
        const QString& symbol = QChar::isSpace(scalar) ? space : text;
        // These symbols are in the map, so without this test a text could place its own pad, start
        // or end identifier in the middle of the sequence.
        if (symbol == u"_" || symbol == u"^" || symbol == u"$") {
            failure = OptionalSpeechError::unsupportedPhone;
            return false;
        }
        const auto found = configuration.phoneme_id_map.constFind(symbol);
        // An empty list counts as unmapped. validate refuses such lists, but this function does
        // not require that it was called.
        if (found == configuration.phoneme_id_map.constEnd() || found->isEmpty()) {
            failure = OptionalSpeechError::unsupportedPhone;
            return false;
        }
        // The symbol's whole list goes in before a single pad, so a symbol mapped to {5, 6} adds
        // 5, 6, 0.
        ids.append(*found);
        ids.append(padID);
        // Compares addresses to tell whether the scalar was read as white space, so a text of
        // nothing but spaces and line breaks leaves the flag unset.
        if (&symbol != &space)
            holdsPhoneme = true;
        return true;
    });
    if (failure)
        return fail(std::move(*failure));
    // The size is measured before the end identifier is added, so a finished list may hold up to
    // 4097 values.
    if (!holdsPhoneme || ids.size() > maximumIDsBeforeEnd)
        return fail(PiperConfigurationError(OptionalSpeechError::invalidChunks));
    ids.append(endID);
    return ids;
}

} // namespace lumavoce
