/*
 * Speech length is estimated by counting letters and digits and dividing by a rate for the
 * language, or by counting words when no rate is found. The constructor stores each segment's
 * estimate at rate 1.0 next to its pause, so later changes of rate need no second look at the
 * text. Measured lengths then replace estimates and scale those of the segments still ahead. The
 * lists of durations, baselines and pauses run parallel, with one entry per segment, and must stay
 * the same size.
 */
#include "playback/speech_duration_timeline.h"

#include "platform/text/normalization.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"
#include "playback/audio_shaping.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace lumavoce {

namespace {

// The longest piece a segment can produce: 120 s of audio with 2 s of silence on each side.
constexpr double longestMeasurableSeconds = 124;
// Measured segments whose estimates add up to this many seconds correct the rest at full strength.
constexpr double fullConfidenceSeconds = 60;

double clampedRate(double rate)
{
    // Infinities also become 1.0 here rather than the nearest limit, and std::clamp alone would
    // let NaN through.
    if (!std::isfinite(rate))
        return 1.0;
    return std::clamp(rate, 0.5, 2.0);
}

bool isKana(char32_t s)
{
    // Hiragana and katakana, the katakana phonetic extensions, and the halfwidth katakana forms.
    return (s >= 0x3040 && s <= 0x30FF) || (s >= 0x31F0 && s <= 0x31FF) || (s >= 0xFF66 && s <= 0xFF9D);
}

bool isHan(char32_t s)
{
    // Extension A, the main ideograph block, the compatibility ideographs, and the
    // supplementary-plane extensions.
    return (s >= 0x3400 && s <= 0x4DBF) || (s >= 0x4E00 && s <= 0x9FFF) || (s >= 0xF900 && s <= 0xFAFF)
        || (s >= 0x20000 && s <= 0x323AF);
}

bool isDevanagari(char32_t s)
{
    return s >= 0x0900 && s <= 0x097F;
}

std::optional<QString> primarySubtag(const std::optional<QString>& tag)
{
    if (!tag)
        return std::nullopt;
    // "pt-BR" gives "pt". Only hyphens split, so "pt_BR" stays whole as "pt_br" and matches no
    // rate later on.
    const QStringList parts = tag->toLower().split(u'-', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.front();
}

} // namespace

std::optional<double> speechUnitsPerSecond(const QString& languageCode)
{
    // Built once, on the first call. The lookup is case-sensitive, so callers must pass lowercase
    // codes, as primarySubtag() does.
    static const QHash<QString, double> table{
        {QStringLiteral("es"), 12.4}, {QStringLiteral("fr"), 12.6}, {QStringLiteral("hi"), 5.6},
        {QStringLiteral("it"), 12.4}, {QStringLiteral("ja"), 5.05}, {QStringLiteral("pt"), 12.8},
        {QStringLiteral("zh"), 3.8},  {QStringLiteral("de"), 12.4}, {QStringLiteral("nl"), 16.8},
        {QStringLiteral("uk"), 13.6},
    };
    const auto found = table.constFind(languageCode);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

SpeechUnitsAndScript speechUnitsAndScript(const QString& text)
{
    // Composed and decomposed spellings of a text should count alike: separate Hangul jamo, for
    // instance, are letters of their own until composed into one syllable.
    const QString composed = canonicalComposition(text);
    qint64 letters = 0;
    qint64 kana = 0;
    qint64 han = 0;
    qint64 devanagari = 0;
    qint64 digits = 0;
    for (qsizetype i = 0; i < composed.size();) {
        const char32_t scalar = scalarAt(composed, i);
        // The loop header has no step of its own; a scalar stored as a surrogate pair moves the
        // index by two.
        i += utf16Length(scalar);
        if (isLetter(scalar)) {
            ++letters;
            if (isKana(scalar))
                ++kana;
            else if (isHan(scalar))
                ++han;
            else if (isDevanagari(scalar))
                ++devanagari;
        } else if (isDecimalDigit(scalar)) {
            ++digits;
        }
    }
    SpeechUnitsAndScript result;
    // "Route 66" has 5 letters and 2 digits, which makes 9 units.
    result.units = double(letters + 2 * digits);
    // Integer division still demands a strict majority: with 5 letters half is 2, so at least 3
    // must match, and with 4 letters also 3.
    const qint64 half = letters / 2;
    // Han characters count towards Japanese as soon as one kana appears, so this test must come
    // before the Chinese one: 1 kana with 9 Han is "ja", 10 Han alone is "zh".
    if (kana >= 1 && kana + han > half)
        result.script = QStringLiteral("ja");
    else if (han >= 1 && han > half)
        result.script = QStringLiteral("zh");
    else if (devanagari >= 1 && devanagari > half)
        result.script = QStringLiteral("hi");
    return result;
}

double estimatedSpeechSeconds(const QString& text, const std::optional<QString>& languageTag, double rate)
{
    const double clamped = clampedRate(rate);
    const SpeechUnitsAndScript measure = speechUnitsAndScript(text);
    std::optional<double> unitsPerSecond;
    if (const auto subtag = primarySubtag(languageTag))
        unitsPerSecond = speechUnitsPerSecond(*subtag);
    // The script also helps when a tag is present but has no rate: text tagged "en" that is mostly
    // Han is timed at the "zh" rate.
    if (!unitsPerSecond && measure.script)
        unitsPerSecond = speechUnitsPerSecond(*measure.script);
    // The minimum applies before the division by the rate, so at rate 2 it is 0.3 s. For example,
    // 124 units of Spanish take 124 / 12.4 + 0.15 = 10.15 s at rate 1 and 5.075 s at rate 2.
    if (unitsPerSecond)
        return std::max(measure.units / *unitsPerSecond + 0.15, 0.6) / clamped;
    const auto words = double(splitAtWhitespace(text).size());
    return std::max(words / 2.7, 0.6) / clamped;
}

double pauseSeconds(const PauseMetadata& pause)
{
    return clampedPauseSeconds(pause.before) + clampedPauseSeconds(pause.after);
}

SpeechDurationTimeline::SpeechDurationTimeline(const QList<ReadingSegment>& segments,
                                               const std::optional<QString>& languageTag, double rate)
    : rate(clampedRate(rate))
{
    durations.reserve(segments.size());
    baselineSpeech.reserve(segments.size());
    pauses.reserve(segments.size());
    for (const ReadingSegment& segment : segments) {
        // Estimated at rate 1.0 whatever the playback rate is, because recordMeasured() compares
        // these values with measurements brought to the same rate.
        const double baseline = estimatedSpeechSeconds(segment.spokenText, languageTag, 1.0);
        const double pause = pauseSeconds(segment.pause);
        baselineSpeech.append(baseline);
        pauses.append(pause);
        // The parameter hides the member of the same name, and only the member is clamped. Pauses
        // are added after the division because silence does not shrink with faster speech.
        durations.append(baseline / this->rate + pause);
    }
}

void SpeechDurationTimeline::rebuildBaseline(const QList<ReadingSegment>& segments,
                                             const std::optional<QString>& languageTag, qint64 firstIndex)
{
    // Checked before anything is written, so the parallel lists never differ in length.
    if (segments.size() != durations.size())
        return;
    // Baselines before firstIndex are renewed too, since later measurements of those segments are
    // compared with them.
    for (qsizetype i = 0; i < segments.size(); ++i)
        baselineSpeech[i] = estimatedSpeechSeconds(segments[i].spokenText, languageTag, 1.0);
    measuredSpeechAtOne.clear();
    // A negative firstIndex re-predicts the whole plan, and one past the end leaves the durations
    // as they are.
    for (qint64 i = std::clamp<qint64>(firstIndex, 0, count()); i < count(); ++i)
        durations[i] = baselineSpeech[i] / rate + pauses[i];
}

void SpeechDurationTimeline::rescale(double newRate)
{
    const double target = clampedRate(newRate);
    // Going from rate 1 to 2 gives a ratio of 0.5, so 10 s with 2 s of pauses becomes 2 + 0.5 * 8
    // = 6 s. Baselines and measurements are held at rate 1.0 and need no change.
    const double ratio = rate / target;
    for (qsizetype i = 0; i < durations.size(); ++i)
        durations[i] = pauses[i] + ratio * std::max(durations[i] - pauses[i], 0.0);
    rate = target;
}

void SpeechDurationTimeline::recordMeasured(qint64 index, qint64 currentIndex, double seconds)
{
    // A length no greater than the pauses would leave no speech to learn from.
    if (index < 0 || index >= count() || !std::isfinite(seconds) || seconds > longestMeasurableSeconds
        || seconds <= pauses[index])
        return;
    durations[index] = seconds;
    // With 1 s of pauses at rate 1.5, a measured 7 s is stored as 6 * 1.5 = 9 s.
    measuredSpeechAtOne[index] = (seconds - pauses[index]) * rate;

    // Summed afresh from the map each time, so measuring a segment again replaces its share
    // instead of counting it twice.
    double baselineSum = 0;
    double measuredSum = 0;
    for (const auto& [measuredIndex, measured] : measuredSpeechAtOne) {
        baselineSum += baselineSpeech[measuredIndex];
        measuredSum += measured;
    }
    if (baselineSum <= 0)
        return;
    // A few short segments say little, so the correction grows with the amount measured. If 30 s
    // of estimates measured 36 s, confidence is 0.5, the ratio 1.2, and the factor 1 + 0.5 * 0.2 =
    // 1.1. The factor stays within 0.5 to 2.
    const double confidence = std::min(baselineSum / fullConfidenceSeconds, 1.0);
    const double ratio = measuredSum / baselineSum;
    const double adjustment = ratio < 0.5 ? -0.5 : ratio >= 2 ? 1.0 : ratio - 1;
    const double factor = 1 + confidence * adjustment;

    // Estimates up to and including the current segment stay put, so the correction does not shift
    // the elapsed time at the current position.
    const qint64 first = currentIndex < 0 ? 0 : currentIndex + 1;
    // The map is ordered by index, so this iterator moves along with the loop and finds the
    // measured segments without a lookup for each.
    auto measured = measuredSpeechAtOne.lower_bound(first);
    for (qint64 i = first; i < count(); ++i) {
        if (measured != measuredSpeechAtOne.end() && measured->first == i) {
            ++measured;
            continue;
        }
        // Computed from the baseline and not from the previous duration, so repeated corrections
        // do not pile up.
        durations[i] = pauses[i] + factor * baselineSpeech[i] / rate;
    }
}

void SpeechDurationTimeline::raiseDuration(qint64 index, double seconds)
{
    if (index < 0 || index >= count() || !std::isfinite(seconds) || seconds < 0)
        return;
    // No measurement is recorded, so the raise has no influence on the estimates of other
    // segments.
    durations[index] = std::max(durations[index], seconds);
}

double SpeechDurationTimeline::totalDuration() const
{
    double total = 0;
    for (double duration : durations)
        total += duration;
    return total;
}

double SpeechDurationTimeline::elapsedSeconds(qint64 index, double offset) const
{
    double total = 0;
    double before = 0;
    const qint64 end = std::clamp<qint64>(index, 0, count());
    for (qint64 i = 0; i < count(); ++i) {
        if (i == end)
            before = total;
        total += durations[i];
    }
    // The loop never reaches an index equal to count(), so a position past the last segment is set
    // here.
    if (end == count())
        before = total;
    return std::min(before + offset, total);
}

std::optional<SegmentPosition> SpeechDurationTimeline::position(double seconds) const
{
    if (durations.isEmpty() || !std::isfinite(seconds))
        return std::nullopt;
    const double total = totalDuration();
    // Staying 0.05 s short of the end makes a seek to the total land inside the last audible
    // stretch instead of after it.
    const double target = std::clamp(seconds, 0.0, std::max(total - 0.05, 0.0));
    double running = 0;
    for (qint64 i = 0; i < count(); ++i) {
        const double end = running + durations[i];
        // The strict comparison gives a time on a boundary to the following segment and passes
        // over segments of zero length.
        if (end > target)
            return SegmentPosition{i, target - running};
        running = end;
    }
    // Reached when no segment ends after the target, as when all durations are zero.
    return SegmentPosition{count() - 1, std::max(target - total, 0.0)};
}

double SpeechDurationTimeline::segmentDuration(qint64 index) const
{
    return index >= 0 && index < count() ? durations[index] : 0.0;
}

} // namespace lumavoce
