// Loading and checking the Mandarin segmenter's resource file.

#include "foundation/digest.h"
#include "foundation/json.h"
#include "pronunciation/languages/mandarin/mandarin_legacy_frontend.h"
#include "pronunciation/languages/mandarin/mandarin_scalars.h"
#include "pronunciation/languages/mandarin/mandarin_syllables.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace lumavoce {

namespace {

using Frontend = MandarinLegacyFrontend;

// The resource's key for each state, indexed by the State enum; the two orders must stay the same.
constexpr std::array<char16_t, 4> stateLetters{u'B', u'M', u'E', u'S'};
// The two states that may follow each state, one row per state in enum order. A word that is open
// (B or M) must go on or end; after E or S a new word starts.
constexpr std::array<std::array<Frontend::State, 2>, 4> allowedNext{{
    {Frontend::E, Frontend::M}, // B
    {Frontend::E, Frontend::M}, // M
    {Frontend::B, Frontend::S}, // E
    {Frontend::B, Frontend::S}, // S
}};

// The one answer to malformed content. It carries no detail, so a caller cannot tell which entry
// was refused.
Failure<MandarinFrontendFailure> refused()
{
    return fail(MandarinFrontendFailure(mandarin::invalidResource()));
}

// Accepts finite values from the impossible mark up to 0, which is the logarithm of certainty. A
// missing key reads as an undefined value, is not a number and so fails too.
bool isLogProbability(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && number <= 0 && number >= Frontend::minimumLogProbability;
}

// Non-empty, all Han, at most 128 characters; gives the scalar count (each Han character is one
// scalar and one character).
std::optional<qsizetype> hanKeyLength(QStringView key)
{
    // Needs its own test, since the loop below would pass an empty key, and an empty phrase with
    // an empty syllable list would then match in length.
    if (key.isEmpty())
        return std::nullopt;
    const auto scalars = mandarin::scalarsOf(key);
    for (const mandarin::Scalar& scalar : scalars) {
        if (!mandarin::isHanScalar(scalar.value))
            return std::nullopt;
    }
    const auto count = static_cast<qsizetype>(scalars.size());
    if (count > Frontend::maximumKeyLength)
        return std::nullopt;
    return count;
}

// JSON numbers arrive as doubles, so a fraction such as 2.5 is refused. The bound of 9.0e15 lies
// below 2^53, where each whole number still has an exact double, so the cast loses nothing.
std::optional<qint64> integerOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace

// Finds the longest dictionary word, in scalars, and the longest phrase, in syllables, which
// equals its characters because loading demands one syllable for each. Both start at 1, so they
// hold a usable length even when there are no phrases.
MandarinLegacyFrontend::MandarinLegacyFrontend(std::shared_ptr<const Resources> resources)
    : m_resources(std::move(resources))
{
    for (auto word = m_resources->frequencies.cbegin(); word != m_resources->frequencies.cend(); ++word)
        m_maximumWordLength = std::max(m_maximumWordLength, mandarin::scalarCount(word.key()));
    for (auto phrase = m_resources->phrases.cbegin(); phrase != m_resources->phrases.cend(); ++phrase)
        m_maximumPhraseLength = std::max(m_maximumPhraseLength, phrase.value().size());
}

// Runs the cheap tests first, then the digest, then the parse and the entries, filling a private
// Resources object that is handed over only once everything has passed. A failure at any point
// drops it whole. Cancellation is tested at the start, after the parse and inside the loops over
// entries.
Result<MandarinLegacyFrontend, MandarinFrontendFailure> MandarinLegacyFrontend::loadResources(
    QByteArrayView data, const QString& expectedSha256, const CancellationToken& token)
{
    if (token.isCancelled())
        return fail(MandarinFrontendFailure(CancellationError{}));
    if (data.size() > maximumResourceSize)
        return refused();
    // A digest that is not in the right form is an invalid resource; the mismatch error below is
    // kept for a well-formed digest that differs from that of the data.
    if (!isHexDigest(expectedSha256))
        return refused();
    if (hexDigest(sha256(data)) != expectedSha256)
        return fail(
            MandarinFrontendFailure(mandarin::frontendError(MandarinFrontendError::Kind::resourceChecksumMismatch)));

    // Parsed only after the digest has matched, so the parser does not see bytes other than the
    // expected ones.
    auto parsed = parseJson(data);
    if (!parsed || !parsed->isObject())
        return refused();
    const QJsonObject root = parsed->toObject();
    static const QStringList required{"schema",  "identity", "totalFrequency", "frequencies", "characters",
                                      "phrases", "hmmStart", "hmmTransition",  "hmmEmission"};
    for (const QString& key : required) {
        if (!root.contains(key))
            return refused();
    }
    const auto schema = integerOf(root.value(u"schema"));
    const QJsonValue identity = root.value(u"identity");
    const QJsonValue total = root.value(u"totalFrequency");
    if (!schema || !identity.isString() || !total.isDouble())
        return refused();
    // Relies on the order of the list above: its first three keys are plain values tested just
    // before, and the six from index 3 on must be objects.
    for (const QString& key : required.mid(3)) {
        if (!root.value(key).isObject())
            return refused();
    }
    if (token.isCancelled())
        return fail(MandarinFrontendFailure(CancellationError{}));

    auto resources = std::make_shared<Resources>();
    resources->schema = *schema;
    resources->identity = identity.toString();
    // Schema and identity are accepted only as a pair: schema 2 with the legacy identity is
    // refused, although each is known by itself.
    if (!((*schema == 2 && resources->identity == QLatin1String(bookIdentity))
          || (*schema == 1 && resources->identity == QLatin1String(legacyIdentity))))
        return refused();
    resources->totalFrequency = total.toDouble();
    if (!std::isfinite(resources->totalFrequency) || !(resources->totalFrequency > 0))
        return refused();
    const QJsonObject frequencies = root.value(u"frequencies").toObject();
    const QJsonObject characters = root.value(u"characters").toObject();
    const QJsonObject phrases = root.value(u"phrases").toObject();
    // The phrase table may be empty, since words can be read character by character; these two
    // tables may not.
    if (frequencies.isEmpty() || characters.isEmpty())
        return refused();

    resources->frequencies.reserve(frequencies.size());
    for (auto entry = frequencies.constBegin(); entry != frequencies.constEnd(); ++entry) {
        if (token.isCancelled())
            return fail(MandarinFrontendFailure(CancellationError{}));
        const auto frequency = integerOf(entry.value());
        // Each frequency must lie between 1 and the total. The sum of the frequencies is not
        // compared with the total.
        if (!frequency || *frequency < 1 || static_cast<double>(*frequency) > resources->totalFrequency)
            return refused();
        const QString key = entry.key();
        if (!hanKeyLength(key))
            return refused();
        resources->frequencies.insert(key, *frequency);
    }

    resources->characters.reserve(characters.size());
    for (auto entry = characters.constBegin(); entry != characters.constEnd(); ++entry) {
        if (token.isCancelled())
            return fail(MandarinFrontendFailure(CancellationError{}));
        const QString key = entry.key();
        const auto scalar = mandarin::singleScalar(key);
        if (!scalar || !mandarin::isHanScalar(*scalar) || !entry.value().isString())
            return refused();
        const QString syllable = entry.value().toString();
        // The phonemes are dropped, as the conversion serves only as a test: a syllable it cannot
        // read is refused at load and not in the middle of a passage.
        if (!mandarin::pinyinToPhonemes(syllable))
            return refused();
        resources->characters.insert(*scalar, syllable);
    }

    resources->phrases.reserve(phrases.size());
    for (auto entry = phrases.constBegin(); entry != phrases.constEnd(); ++entry) {
        if (token.isCancelled())
            return fail(MandarinFrontendFailure(CancellationError{}));
        const QString key = entry.key();
        const auto length = hanKeyLength(key);
        if (!length || !entry.value().isArray())
            return refused();
        const QJsonArray array = entry.value().toArray();
        // One syllable per character: a key of two characters with three syllables is refused.
        if (array.size() != *length)
            return refused();
        QStringList syllables;
        syllables.reserve(array.size());
        for (const QJsonValue& syllable : array) {
            if (!syllable.isString())
                return refused();
            syllables.append(syllable.toString());
        }
        // The syllables are tested together as a word, again for the outcome alone.
        if (!mandarin::wordPhonemes(syllables))
            return refused();
        resources->phrases.insert(key, syllables);
    }

    const QJsonObject start = root.value(u"hmmStart").toObject();
    const QJsonObject transition = root.value(u"hmmTransition").toObject();
    const QJsonObject emission = root.value(u"hmmEmission").toObject();
    // Must come before the loop, which writes only the allowed pairs. The array starts at zero,
    // and a log probability of 0 would make each forbidden step certain.
    for (auto& row : resources->hmmTransition)
        row.fill(minimumLogProbability);
    for (int state = B; state <= S; ++state) {
        if (token.isCancelled())
            return fail(MandarinFrontendFailure(CancellationError{}));
        const QString letter(QChar(stateLetters[static_cast<size_t>(state)]));
        const QJsonValue startValue = start.value(letter);
        if (!isLogProbability(startValue))
            return refused();
        const QJsonValue nextValue = transition.value(letter);
        if (!nextValue.isObject())
            return refused();
        const QJsonObject next = nextValue.toObject();
        const auto& allowed = allowedNext[static_cast<size_t>(state)];
        // With the lookups below, this proves that the keys are exactly the allowed two. For B, a
        // third key fails on the count, and S in place of M fails when M is looked up.
        if (next.size() != static_cast<qsizetype>(allowed.size()))
            return refused();
        for (const State to : allowed) {
            const QJsonValue value = next.value(QString(QChar(stateLetters[static_cast<size_t>(to)])));
            if (!isLogProbability(value))
                return refused();
            resources->hmmTransition[static_cast<size_t>(state)][static_cast<size_t>(to)] = value.toDouble();
        }
        const QJsonValue emitValue = emission.value(letter);
        if (!emitValue.isObject())
            return refused();
        const double startProbability = startValue.toDouble();
        const bool impossibleStart = state == E || state == M;
        // A word cannot begin in its middle or at its end, so E and M must hold exactly the
        // impossible mark, while B and S must lie strictly above it.
        if (impossibleStart ? startProbability != minimumLogProbability : !(startProbability > minimumLogProbability))
            return refused();
        resources->hmmStart[static_cast<size_t>(state)] = startProbability;
        const QJsonObject emits = emitValue.toObject();
        auto& table = resources->hmmEmission[static_cast<size_t>(state)];
        table.reserve(emits.size());
        for (auto entry = emits.constBegin(); entry != emits.constEnd(); ++entry) {
            if (token.isCancelled())
                return fail(MandarinFrontendFailure(CancellationError{}));
            const auto scalar = mandarin::singleScalar(entry.key());
            // An emission key must be a single scalar but, unlike the dictionary keys, is not
            // required to be Han.
            if (!scalar || !isLogProbability(entry.value()))
                return refused();
            table.insert(*scalar, entry.value().toDouble());
        }
    }
    // From here on the tables are held through a pointer to const, and copies of the front end
    // share them.
    return MandarinLegacyFrontend(std::move(resources));
}

} // namespace lumavoce
