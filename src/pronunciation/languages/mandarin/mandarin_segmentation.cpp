// Cutting Han text into words and reading them.

#include "platform/text/whitespace.h"
#include "pronunciation/languages/mandarin/mandarin_legacy_frontend.h"
#include "pronunciation/languages/mandarin/mandarin_phoneme_assembly.h"
#include "pronunciation/languages/mandarin/mandarin_scalars.h"
#include "pronunciation/languages/mandarin/mandarin_syllables.h"

#include <cmath>
#include <limits>

namespace lumavoce {

namespace {

using Frontend = MandarinLegacyFrontend;
using Kind = MandarinFrontendError::Kind;

// Indexed by State and read only to break ties in hmmSegment, where the higher code unit wins: B <
// E < M < S.
constexpr std::array<char16_t, 4> stateLetters{u'B', u'M', u'E', u'S'};
// For each state, the states that may come before it, in the order they are weighed.
constexpr std::array<std::array<Frontend::State, 2>, 4> previousStates{{
    {Frontend::E, Frontend::S}, // B
    {Frontend::M, Frontend::B}, // M
    {Frontend::B, Frontend::M}, // E
    {Frontend::S, Frontend::E}, // S
}};

Failure<MandarinFrontendFailure> cancelled()
{
    return fail(MandarinFrontendFailure(CancellationError{}));
}

Failure<MandarinFrontendFailure> failWith(MandarinFrontendError error)
{
    return fail(MandarinFrontendFailure(std::move(error)));
}

// Offsets of each scalar of `run` and its end: scalar i is run[offsets[i], offsets[i + 1]).
std::vector<qsizetype> scalarOffsets(QStringView run)
{
    std::vector<qsizetype> offsets;
    for (const mandarin::Scalar& scalar : mandarin::scalarsOf(run))
        offsets.push_back(scalar.offset);
    // The end is added even for an empty run, so callers can take size() - 1 as the scalar count
    // and get 0 there.
    offsets.push_back(run.size());
    return offsets;
}

// E and S close a word, B and S open one, so a step is legal when both sides agree: E to B and B
// to M pass, B to S and E to M do not.
bool allowedStep(Frontend::State from, Frontend::State to)
{
    const bool fromEnd = from == Frontend::E || from == Frontend::S;
    const bool toStart = to == Frontend::B || to == Frontend::S;
    return fromEnd == toStart;
}

} // namespace

// Labels each scalar B, M, E or S by the Viterbi method: scores holds the best log probability of
// a labelling that ends in a state, back the state it came from. The path is checked before it is
// turned into words, and tables that give an unusable one are reported as invalidResource.
Result<QStringList, MandarinFrontendFailure> MandarinLegacyFrontend::hmmSegment(const QString& run,
                                                                                const CancellationToken& token) const
{
    const auto scalars = mandarin::scalarsOf(run);
    const auto n = scalars.size();
    if (n == 0)
        return QStringList{};
    const Resources& tables = *m_resources;
    // A scalar missing from a state's table gets the floor value; a default of 0 would, as a log
    // probability, mean certainty.
    const auto emission = [&](size_t state, char32_t scalar) {
        return tables.hmmEmission[state].value(scalar, minimumLogProbability);
    };
    std::vector<std::array<double, 4>> scores(n);
    std::vector<std::array<State, 4>> back(n);
    for (size_t y = 0; y < 4; ++y)
        scores[0][y] = tables.hmmStart[y] + emission(y, scalars[0].value);
    for (size_t t = 1; t < n; ++t) {
        if (token.isCancelled())
            return cancelled();
        for (size_t y = 0; y < 4; ++y) {
            const double em = emission(y, scalars[t].value);
            double best = 0;
            State bestState = B;
            bool first = true;
            for (const State y0 : previousStates[y]) {
                const auto from = static_cast<size_t>(y0);
                const double value = em + (scores[t - 1][from] + tables.hmmTransition[from][y]);
                // Each candidate is tested before it is compared, because a NaN taken as best
                // would make both comparisons below false for the next candidate.
                if (!std::isfinite(value))
                    return failWith(mandarin::invalidResource());
                // Equal scores go to the higher state letter, whatever the weighing order: before
                // B, S replaces an equal E; before S, the S weighed first stays against an equal
                // E.
                if (first || value > best
                    || (value == best && stateLetters[from] > stateLetters[static_cast<size_t>(bestState)])) {
                    best = value;
                    bestState = y0;
                    first = false;
                }
            }
            scores[t][y] = best;
            back[t][y] = bestState;
        }
    }
    std::vector<State> path(n);
    // A run has to end with a closed word, so only S and E compete for the last place, and S wins
    // a tie.
    path[n - 1] = scores[n - 1][S] >= scores[n - 1][E] ? S : E;
    // back[t] names the state at t - 1, so the path can only be recovered from its end; back[0] is
    // never read.
    for (size_t t = n - 1; t > 0; --t)
        path[t - 1] = back[t][static_cast<size_t>(path[t])];

    // M and E are scored at the first scalar like the other states, so the tables can favour a
    // path that opens inside a word. This also refuses a one-scalar run where E beats S.
    if (!(path.front() == B || path.front() == S) || !(path.back() == E || path.back() == S))
        return failWith(mandarin::invalidResource());
    // Holds as long as previousStates and allowedStep describe the same steps; change them
    // together.
    for (size_t t = 1; t < n; ++t) {
        if (!allowedStep(path[t - 1], path[t]))
            return failWith(mandarin::invalidResource());
    }

    QStringList words;
    size_t begin = 0;
    size_t after = 0;
    // Maps scalar indexes to UTF-16 positions so that a surrogate pair stays whole; index n has no
    // scalar and stands for the end of run.
    const auto slice = [&](size_t from, size_t to) {
        const qsizetype start = scalars[from].offset;
        const qsizetype end = to < n ? scalars[to].offset : run.size();
        return run.mid(start, end - start);
    };
    // The path B E S gives the words [0, 2) and [2, 3). M needs no action, since begin still marks
    // the open word.
    for (size_t i = 0; i < n; ++i) {
        switch (path[i]) {
        case B:
            begin = i;
            break;
        case E:
            words.append(slice(begin, i + 1));
            after = i + 1;
            break;
        case S:
            words.append(slice(i, i + 1));
            after = i + 1;
            break;
        case M:
            break;
        }
    }
    if (after < n)
        words.append(slice(after, n));
    return words;
}

// Settles the neighbouring single characters that bestRoute has gathered. A buffer that is itself
// a dictionary word stays split as the route chose; a longer one the dictionary lacks goes to
// hmmSegment, which may join characters into words. An empty buffer adds nothing, and on failure
// the buffer is left as it was.
Status<MandarinFrontendFailure> MandarinLegacyFrontend::flushSingleCharacterRun(QString& buffer, QStringList& words,
                                                                                const CancellationToken& token) const
{
    const qsizetype count = mandarin::scalarCount(buffer);
    if (count == 1) {
        words.append(buffer);
    } else if (count > 1 && m_resources->frequencies.contains(buffer)) {
        for (const mandarin::Scalar& scalar : mandarin::scalarsOf(buffer))
            words.append(buffer.mid(scalar.offset, scalar.length));
    } else if (count > 1) {
        auto cut = hmmSegment(buffer, token);
        if (!cut)
            return cut.failure();
        words.append(*cut);
    }
    buffer.clear();
    return success();
}

// Finds the most probable cut by dictionary frequency. score[i] is the best log probability of the
// text from scalar i to the end, and next[i] is where the first word of that best cut ends. The
// second loop follows next from the start and emits the words.
Result<QStringList, MandarinFrontendFailure> MandarinLegacyFrontend::bestRoute(const QString& run,
                                                                               const CancellationToken& token) const
{
    const std::vector<qsizetype> offsets = scalarOffsets(run);
    const auto n = static_cast<qsizetype>(offsets.size()) - 1;
    const auto& frequencies = m_resources->frequencies;
    const double logTotal = std::log(m_resources->totalFrequency);
    std::vector<double> score(static_cast<size_t>(n) + 1, 0.0);
    std::vector<qsizetype> next(static_cast<size_t>(n), 0);
    // Runs from right to left because score[i] is built from score[j + 1], which must already be
    // final.
    for (qsizetype i = n - 1; i >= 0; --i) {
        if (token.isCancelled())
            return cancelled();
        double best = -std::numeric_limits<double>::infinity();
        qsizetype bestEnd = i;
        bool found = false;
        const qsizetype limit = std::min(i + m_maximumWordLength, n);
        for (qsizetype j = i; j < limit; ++j) {
            const qsizetype from = offsets[static_cast<size_t>(i)];
            const qsizetype to = offsets[static_cast<size_t>(j) + 1];
            // Borrows the characters of run without copying, so word must not outlive this lookup.
            const QString word = QString::fromRawData(run.constData() + from, to - from);
            const auto frequency = frequencies.constFind(word);
            if (frequency == frequencies.cend())
                continue;
            found = true;
            // With a total of 1000, a two-character word of frequency 100 scores ln 0.1 = -2.30,
            // while two characters of frequency 200 each score 2 ln 0.2 = -3.22, so the word wins.
            const double value =
                std::log(static_cast<double>(*frequency)) - logTotal + score[static_cast<size_t>(j) + 1];
            // j grows, so accepting an equal value lets the longer word win a tie.
            if (value >= best) {
                best = value;
                bestEnd = j;
            }
        }
        // Where no listed word starts at i, the scalar stands alone as if its frequency were 1,
        // which keeps the route unbroken. If a longer word does start here, an unlisted single
        // scalar is not weighed at all.
        if (!found) {
            best = std::log(1.0) - logTotal + score[static_cast<size_t>(i) + 1];
            bestEnd = i;
        }
        score[static_cast<size_t>(i)] = best;
        next[static_cast<size_t>(i)] = bestEnd + 1;
    }

    QStringList words;
    QString buffer;
    const auto text = [&](qsizetype from, qsizetype to) {
        return run.mid(offsets[static_cast<size_t>(from)],
                       offsets[static_cast<size_t>(to)] - offsets[static_cast<size_t>(from)]);
    };
    // If next leads 0, 1, 2, 4, 5, scalars 0 and 1 collect in buffer, are flushed before the word
    // [2, 4) is added, and scalar 4 is left for the flush after the loop. Flushing first keeps the
    // words in text order.
    for (qsizetype p = 0; p < n;) {
        if (token.isCancelled())
            return cancelled();
        const qsizetype end = next[static_cast<size_t>(p)];
        if (end == p + 1) {
            buffer += text(p, end);
        } else {
            if (auto flushed = flushSingleCharacterRun(buffer, words, token); !flushed)
                return flushed.failure();
            words.append(text(p, end));
        }
        p = end;
    }
    if (auto flushed = flushSingleCharacterRun(buffer, words, token); !flushed)
        return flushed.failure();
    return words;
}

// Reads a word from left to right, taking the longest listed phrase at each position and the
// single-character table where no phrase fits. offset is the word's place in the whole text and
// serves only to locate an error.
Result<QStringList, MandarinFrontendError> MandarinLegacyFrontend::pinyinForWord(const QString& word,
                                                                                 qsizetype offset) const
{
    const std::vector<qsizetype> offsets = scalarOffsets(word);
    const auto n = static_cast<qsizetype>(offsets.size()) - 1;
    QStringList syllables;
    for (qsizetype p = 0; p < n;) {
        bool matched = false;
        // With a maximum of 4 and three scalars left, lengths 3, 2 and 1 are tried; a
        // one-character phrase entry therefore overrides the character table.
        for (qsizetype length = std::min(m_maximumPhraseLength, n - p); length >= 1; --length) {
            const qsizetype from = offsets[static_cast<size_t>(p)];
            const qsizetype to = offsets[static_cast<size_t>(p + length)];
            const auto phrase = m_resources->phrases.constFind(word.mid(from, to - from));
            if (phrase != m_resources->phrases.cend()) {
                syllables.append(*phrase);
                p += length;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        const qsizetype from = offsets[static_cast<size_t>(p)];
        const QString character = word.mid(from, offsets[static_cast<size_t>(p) + 1] - from);
        // The dereference needs a well-formed scalar, as an unpaired surrogate yields no value;
        // segment passes only words cut from Han runs.
        const auto reading = m_resources->characters.constFind(*mandarin::singleScalar(character));
        if (reading == m_resources->characters.cend())
            return fail(mandarin::errorAt(Kind::missingPronunciation, offset + from, character));
        syllables.append(*reading);
        ++p;
    }
    return syllables;
}

Result<MandarinPronunciation, MandarinFrontendFailure> MandarinLegacyFrontend::segment(
    const QString& text, qsizetype maximumPhonemes, const CancellationToken& token) const
{
    if (token.isCancelled())
        return cancelled();
    if (text.size() > maximumInputLength)
        return failWith(mandarin::frontendError(Kind::inputTooLong));
    if (maximumPhonemes < 1 || maximumPhonemes > maximumPhonemeLimit)
        return failWith(mandarin::invalidResource());

    const auto scalars = mandarin::scalarsOf(text);
    bool anyHan = false;
    // Checks the whole text before any segmentation, so the loop below can take whatever is not
    // Han to be punctuation or white space.
    for (const mandarin::Scalar& scalar : scalars) {
        if (token.isCancelled())
            return cancelled();
        if (mandarin::isHanScalar(scalar.value)) {
            anyHan = true;
            continue;
        }
        if (!mandarin::punctuationReading(scalar.value) && !isWhitespace(scalar.value))
            return failWith(
                mandarin::errorAt(Kind::unsupportedSource, scalar.offset, text.mid(scalar.offset, scalar.length)));
    }
    if (!anyHan)
        return failWith(mandarin::frontendError(Kind::emptyPronunciation));

    QList<mandarin::MandarinPhonePiece> pieces;
    for (size_t i = 0; i < scalars.size();) {
        if (token.isCancelled())
            return cancelled();
        const mandarin::Scalar& scalar = scalars[i];
        if (!mandarin::isHanScalar(scalar.value)) {
            mandarin::MandarinPhonePiece piece;
            // White space without a punctuation reading stands for itself.
            piece.phones = mandarin::punctuationReading(scalar.value).value_or(text.mid(scalar.offset, scalar.length));
            piece.sourceLocation = scalar.offset;
            piece.sourceLength = scalar.length;
            pieces.append(std::move(piece));
            ++i;
            continue;
        }
        // Takes the longest stretch of Han scalars, so a word never reaches across punctuation or
        // white space.
        size_t end = i;
        while (end < scalars.size() && mandarin::isHanScalar(scalars[end].value))
            ++end;
        const qsizetype runStart = scalar.offset;
        const qsizetype runEnd = end < scalars.size() ? scalars[end].offset : text.size();
        const QString run = text.mid(runStart, runEnd - runStart);
        auto words = bestRoute(run, token);
        if (!words)
            return words.failure();
        // The source positions below are summed from word lengths, which is right only if the
        // words rejoin to exactly this run.
        if (words->join(QString()) != run)
            return failWith(mandarin::invalidResource());
        qsizetype at = runStart;
        for (qsizetype k = 0; k < words->size(); ++k) {
            if (token.isCancelled())
                return cancelled();
            const QString& word = words->at(k);
            auto syllables = pinyinForWord(word, at);
            if (!syllables)
                return failWith(syllables.error());
            auto phones = mandarin::wordPhonemes(*syllables);
            if (!phones)
                return failWith(phones.error());
            mandarin::MandarinPhonePiece piece;
            // The space separates words within one run; the first word gets none, even when
            // another run came before it.
            piece.phones = k > 0 ? QStringLiteral(" ") + *phones : *phones;
            piece.sourceLocation = at;
            piece.sourceLength = word.size();
            piece.pinyin = *syllables;
            pieces.append(std::move(piece));
            // For a run at 3 with words of 2 and 1 units, the pieces lie at 3 and 5.
            at += word.size();
        }
        i = end;
    }
    auto assembled = mandarin::assemblePronunciation(text, pieces, maximumPhonemes);
    if (!assembled)
        return failWith(assembled.error());
    return std::move(*assembled);
}

} // namespace lumavoce
