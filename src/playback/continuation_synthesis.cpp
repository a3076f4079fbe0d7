/*
 * Joins consecutive segments of a sentence into one text for synthesis, and later divides the
 * resulting audio among them. The group function records a weight for each member as it grows, and
 * split turns the running sum of those weights into cut points, so the weights must stay in member
 * order. Weights count visible characters, while the length limit counts UTF-16 units.
 */
#include "playback/continuation_synthesis.h"

#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"
#include "playback/audio_shaping.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

namespace {

bool isCJKOrKana(char32_t scalar)
{
    return (scalar >= 0x3040 && scalar <= 0x30FF) || (scalar >= 0x31F0 && scalar <= 0x31FF)
        || (scalar >= 0x3400 && scalar <= 0x4DBF) || (scalar >= 0x4E00 && scalar <= 0x9FFF)
        || (scalar >= 0xFF66 && scalar <= 0xFF9D) || (scalar >= 0x20000 && scalar <= 0x3134F);
}

template<class Visit>
void forEachScalar(const QString& text, Visit visit)
{
    // Advancing by the scalar's own UTF-16 length keeps a surrogate pair from being visited twice.
    for (qsizetype i = 0; i < text.size();) {
        const char32_t scalar = scalarAt(text, i);
        visit(scalar);
        i += utf16Length(scalar);
    }
}

// Text whose letters are mostly kana or ideographs takes twice the time per unit to speak, so
// its groups stop at half the length.
qsizetype groupLengthLimit(const QString& candidate)
{
    qint64 letters = 0;
    qint64 cjk = 0;
    forEachScalar(candidate, [&](char32_t scalar) {
        if (!isLetterOrMark(scalar))
            return;
        ++letters;
        if (isCJKOrKana(scalar))
            ++cjk;
    });
    // Of 5 letters, 3 must be CJK or kana, since 5 / 2 is 2; of 4 letters, 2 are not enough. Text
    // without letters gets the longer limit.
    return letters > 0 && cjk > letters / 2 ? 240 : 480;
}

} // namespace

qint64 spokenWeight(const QString& text)
{
    qint64 visible = 0;
    forEachComposedCharacter(text, [&](TextRange character) {
        if (!isWhitespace(scalarAt(text, character.location)))
            ++visible;
        return true;
    });
    // The floor of 1 gives blank text a share of the audio, and split refuses weights below it.
    return std::max<qint64>(visible, 1);
}

QString cjkOrKanaScalarsOnly(const QString& text)
{
    QString kept;
    forEachScalar(text, [&](char32_t scalar) {
        if (isCJKOrKana(scalar))
            kept.append(QString::fromUcs4(&scalar, 1));
    });
    return kept;
}

namespace ContinuationSynthesis {

Group group(const QList<ReadingSegment>& segments, qint64 start, qint64 end)
{
    Group result;
    result.range = {start, start + 1};
    result.text = segments[start].spokenText;
    result.weights = {spokenWeight(result.text)};
    for (qint64 i = start + 1; i < end && result.range.count() < maximumMembers; ++i) {
        const ReadingSegment& next = segments[i];
        if (!next.continuesSentence())
            break;
        // The limit is judged on the joined text, so adding a CJK segment can lower it. The first
        // segment is accepted whatever its length.
        QString candidate = result.text + u' ' + next.spokenText;
        if (candidate.size() > groupLengthLimit(candidate))
            break;
        result.text = std::move(candidate);
        result.weights.append(spokenWeight(next.spokenText));
        result.range.upperBound = i + 1;
    }
    return result;
}

Result<QList<TTSAudioChunk>, SpeechError> split(const TTSAudioChunk& audio, const Group& group)
{
    const QList<float> samples = linearlyResampled(audio.samples, audio.sampleRate, playbackSampleRate);
    const qint64 total = samples.size();
    const qint64 members = group.weights.size();
    // A refused conversion gives an empty list, so it ends here too, as does audio with fewer
    // samples than members.
    if (members != group.range.count() || members == 0 || total < members)
        return fail(SpeechError::noAudio);
    qint64 weightSum = 0;
    for (qint64 weight : group.weights) {
        if (weight < 1)
            return fail(SpeechError::noAudio);
        weightSum += weight;
    }

    QList<TTSAudioChunk> pieces;
    pieces.reserve(members);
    qint64 begin = 0;
    qint64 running = 0;
    for (qint64 k = 0; k < members; ++k) {
        running += group.weights[k];
        qint64 endBoundary = total;
        if (k + 1 < members) {
            // std::round rounds halves away from zero.
            const auto target = qint64(std::round(double(running) * double(total) / double(weightSum)));
            // Leaves at least one sample for this piece and for each one after it. With weights 1,
            // 1, 98 and 3 samples the targets round to 0, and the bounds move the cuts to 1 and 2.
            // With weights 3, 1 and 8 samples the cut falls at 6.
            endBoundary = std::min(std::max(target, begin + 1), total - (members - 1 - k));
        }
        pieces.append(TTSAudioChunk{samples.mid(begin, endBoundary - begin), playbackSampleRate});
        begin = endBoundary;
    }
    return pieces;
}

} // namespace ContinuationSynthesis

} // namespace lumavoce
