/*
 * Picks at most one language for a text by letting samples of it vote, each with the weight of its
 * letters. detectDocumentLanguages drives the steps: sampleText cuts the samples, observe
 * questions the recogniser about each, classifyScripts examines them joined together, and
 * decideLanguages combines the results. Doubt in that last step gives metadata without a tag
 * rather than a guess. Nothing is kept between calls.
 */
#include "documents/language/language_detection.h"

#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumavoce::SpeechLanguagePolicy {

namespace {

constexpr qsizetype sampleLength = 1024;
constexpr qsizetype maximumWidenedSample = 2048;
constexpr qsizetype maximumSamples = 20;
constexpr qsizetype maximumRecognizedHypotheses = 2;

// A sample below 40 letters is ignored altogether, and the samples that remain need 80 letters
// between them before a language is named.
constexpr qint64 minimumObservationLetters = 40;
constexpr qint64 minimumTotalLetters = 80;
constexpr double minimumConfidence = 0.8;
constexpr double minimumConfidenceMargin = 0.25;
constexpr double minimumTopShare = 0.8;
constexpr qint64 ambiguousRunnerUpLetters = 80;
constexpr double ambiguousRunnerUpShare = 0.15;

constexpr qint64 significantScriptLetters = 80;
constexpr double significantScriptShare = 0.2;

// Counts every scalar of general categories L and M.
template<class Visit>
void forEachLetter(const QString& text, Visit visit)
{
    // Steps by scalar, not by UTF-16 unit, so a letter stored as a surrogate pair is counted once.
    for (qsizetype index = 0; index < text.size();) {
        const char32_t scalar = scalarAt(text, index);
        index += utf16Length(scalar);
        if (isLetterOrMark(scalar))
            visit(scalar);
    }
}

// The last enumerator only sizes the tally array and has to stay last. Letters outside the listed
// ranges, Greek and Thai for example, share the class other, which counts as one script.
enum class ScriptClass { latin, cyrillic, devanagari, hanAndKana, arabic, other, count };

ScriptClass scriptClassOf(char32_t c)
{
    const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
    // The ranges also span some punctuation, such as the square brackets, which does no harm
    // because forEachLetter passes on letters and marks only.
    if (in(0x0041, 0x024F) || in(0x1E00, 0x1EFF))
        return ScriptClass::latin;
    if (in(0x0400, 0x052F) || in(0x2DE0, 0x2DFF) || in(0xA640, 0xA69F))
        return ScriptClass::cyrillic;
    if (in(0x0900, 0x097F) || in(0xA8E0, 0xA8FF))
        return ScriptClass::devanagari;
    if (in(0x3040, 0x30FF) || in(0x3400, 0x4DBF) || in(0x4E00, 0x9FFF) || in(0xF900, 0xFAFF) || in(0xFF66, 0xFF9D)
        || in(0x20000, 0x323AF))
        return ScriptClass::hanAndKana;
    if (in(0x0600, 0x06FF) || in(0x0750, 0x077F) || in(0x08A0, 0x08FF) || in(0xFB50, 0xFDFF) || in(0xFE70, 0xFEFF))
        return ScriptClass::arabic;
    return ScriptClass::other;
}

// These codes name no particular language, so a vote for one of them is dropped.
bool isNonLanguagePrimary(const QString& primary)
{
    return primary == u"und" || primary == u"mul" || primary == u"zxx" || primary == u"mis";
}

} // namespace

QList<TextRange> sampleRanges(const QString& text)
{
    const qint64 length = text.size();
    if (length == 0)
        return {};
    if (length <= sampleLength)
        return {TextRange{0, text.size()}};
    // Rounds up to whole samples, capped at 20. The text is longer than 1024 units here, so the
    // count is at least 2 and the division by count - 1 below is valid.
    const qint64 count = length > 19456 ? maximumSamples : (length - 1) / sampleLength + 1;
    QList<TextRange> ranges;
    for (qint64 index = 0; index < count; ++index) {
        // Spaces the starts evenly so that the last sample ends with the text. For 3000 units
        // there are 3 samples starting at 0, 988 and 1976, which overlap slightly.
        const qint64 start = index * (length - sampleLength) / (count - 1);
        const TextRange widened = composedCharacterRange(text, {qsizetype(start), sampleLength});
        if (widened.length <= maximumWidenedSample)
            ranges.append(widened);
    }
    return ranges;
}

QStringList sampleText(const QString& text)
{
    QStringList samples;
    for (const TextRange& range : sampleRanges(text))
        samples.append(text.mid(range.location, range.length));
    return samples;
}

LanguageObservation observe(const QString& sample, const LanguageRecognizer& recognizer)
{
    QList<LanguageHypothesis> hypotheses = recognizer.hypotheses(sample, maximumRecognizedHypotheses);
    // Sorted here so the result does not depend on the recogniser's order; equal probabilities are
    // settled by identifier to keep it repeatable.
    std::sort(hypotheses.begin(), hypotheses.end(), [](const LanguageHypothesis& a, const LanguageHypothesis& b) {
        if (a.probability != b.probability)
            return a.probability > b.probability;
        return a.identifier < b.identifier;
    });
    LanguageObservation observation;
    // Without a hypothesis the confidence stays 0, so the sample votes for nothing, yet its
    // letters still count in decideLanguages.
    if (!hypotheses.isEmpty()) {
        observation.identifier = hypotheses[0].identifier;
        observation.confidence = hypotheses[0].probability;
    }
    // With a single hypothesis the runner-up stays at 0 and the margin equals the confidence.
    if (hypotheses.size() > 1)
        observation.runnerUpConfidence = hypotheses[1].probability;
    forEachLetter(sample, [&](char32_t) { ++observation.letterCount; });
    return observation;
}

bool classifyScripts(const QString& text)
{
    std::array<qint64, std::size_t(ScriptClass::count)> counts{};
    qint64 total = 0;
    forEachLetter(text, [&](char32_t scalar) {
        ++counts[std::size_t(scriptClassOf(scalar))];
        ++total;
    });
    if (total == 0)
        return false;
    int significant = 0;
    for (const qint64 count : counts) {
        // Both tests must hold. Of 1000 letters, 700 Latin and 300 Cyrillic make a mix, while 900
        // and 100 do not: 100 passes the minimum of 80 but is below a fifth.
        if (count >= significantScriptLetters && double(count) >= significantScriptShare * double(total))
            ++significant;
    }
    return significant > 1;
}

DocumentLanguageMetadata decideLanguages(const QList<LanguageObservation>& observations, bool isMixedScript)
{
    if (isMixedScript)
        return {};
    qint64 takingPart = 0;
    QHash<QString, qint64> tallies;
    for (const LanguageObservation& observation : observations) {
        if (observation.letterCount < minimumObservationLetters)
            continue;
        // Added before the confidence checks on purpose of the share below: unsure samples weigh
        // against the winner. With ten samples of 800 letters, seven for one language and three
        // unsure, 5600 is less than 0.8 of 8000 and no language is named.
        takingPart += observation.letterCount;
        const double confidence = observation.confidence;
        const double runnerUp = observation.runnerUpConfidence;
        // The finite checks are needed because comparisons with NaN are false, so NaN would slip
        // through the range tests.
        if (!std::isfinite(confidence) || !std::isfinite(runnerUp) || confidence < minimumConfidence || confidence > 1
            || runnerUp < 0 || runnerUp > 1 || confidence - runnerUp < minimumConfidenceMargin
            || !observation.identifier)
            continue;
        const std::optional<QString> tag = canonicalLanguageTag(*observation.identifier);
        if (!tag || isNonLanguagePrimary(primaryLanguageSubtag(*tag)))
            continue;
        tallies[*tag] += observation.letterCount;
    }
    if (takingPart < minimumTotalLetters || tallies.isEmpty())
        return {};

    QList<std::pair<QString, qint64>> ordered;
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it)
        ordered.append({it.key(), it.value()});
    // QHash iterates in no fixed order, so equal tallies are settled by tag to give the same
    // answer on each run.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first < b.first;
    });
    const double total = double(takingPart);
    if (double(ordered[0].second) < minimumTopShare * total)
        return {};
    // A strong second language blocks the first even when that has its 80 percent. Of 1000
    // letters, 820 against 160 gives no tag, as 160 reaches both 80 and 15 percent; of 400, 340
    // against 60 keeps the first, as 60 is under 80.
    if (ordered.size() > 1 && ordered[1].second >= ambiguousRunnerUpLetters
        && double(ordered[1].second) >= ambiguousRunnerUpShare * total)
        return {};
    return DocumentLanguageMetadata::fromRawTags({ordered[0].first});
}

bool containsLetters(const QString& text)
{
    for (qsizetype index = 0; index < text.size();) {
        const char32_t scalar = scalarAt(text, index);
        if (isLetterOrMark(scalar))
            return true;
        index += utf16Length(scalar);
    }
    return false;
}

DocumentLanguageMetadata detectDocumentLanguages(const QString& text, const LanguageRecognizer& recognizer)
{
    const QStringList samples = sampleText(text);
    QList<LanguageObservation> observations;
    observations.reserve(samples.size());
    for (const QString& sample : samples)
        observations.append(observe(sample, recognizer));
    // Scripts are judged on the samples, not the whole text, so a passage that falls between
    // samples goes unnoticed. The newline joining them is no letter and leaves the counts alone.
    return decideLanguages(observations, classifyScripts(samples.join(u'\n')));
}

DocumentLanguageMetadata detectDocumentLanguages(const QString& text)
{
    return detectDocumentLanguages(text, *makeDefaultLanguageRecognizer());
}

} // namespace lumavoce::SpeechLanguagePolicy
