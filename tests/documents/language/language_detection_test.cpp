/*
 * Pins down how the language of a text is guessed: samples are cut from it, a recogniser is asked
 * about them, its answers become observations with a letter count, and a vote among those names a
 * language or none. The earlier tests take one stage at a time, and the decision table needs no
 * recogniser because its observations are written by hand. The last two tests run the stages
 * together, first with scripted answers and then with the default recogniser.
 */
#include "documents/language/language_detection.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using namespace SpeechLanguagePolicy;

// Answers from a script: every sample gets the same hypotheses.
class ScriptedRecognizer final : public LanguageRecognizer {
public:
    explicit ScriptedRecognizer(QList<LanguageHypothesis> answer)
        : m_answer(std::move(answer))
    {
    }
    QList<LanguageHypothesis> hypotheses(const QString&, int maximumCount) const override
    {
        ++calls;
        // The answers are cut to the count asked for but stay in the script's order, so sorting
        // them by confidence is left to the caller.
        return m_answer.mid(0, maximumCount);
    }
    // Mutable because hypotheses() is const; it tells a test how many samples were put to the
    // recogniser.
    mutable int calls = 0;

private:
    QList<LanguageHypothesis> m_answer;
};

TEST(LanguageDetection, SampleCountsAndPlacement)
{
    // A sample is 1024 units long, so the count is the length divided by 1024 and rounded up, with
    // a ceiling of 20: 19456 is 19 * 1024 and gives 19, one unit more gives 20, and so does
    // 500000.
    const struct {
        qsizetype length;
        qsizetype samples;
    } cases[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {2048, 2}, {2049, 3}, {19456, 19}, {19457, 20}, {500000, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(sampleRanges(QString(c.length, u'a')).size(), c.samples) << c.length;

    const QList<TextRange> two = sampleRanges(QString(1025, u'a'));
    // The last sample is placed to end with the text rather than cut short, so two samples of 1025
    // units overlap in all but one unit at either end.
    EXPECT_EQ(two, (QList<TextRange>{{0, 1024}, {1, 1024}}));
    EXPECT_EQ(sampleRanges(QString(10, u'a')), (QList<TextRange>{{0, 10}}));
    const QList<TextRange> many = sampleRanges(QString(30000, u'a'));
    // Twenty samples cover 20480 units at most, so a text of 30000 has gaps between them, but its
    // start and its end are still sampled.
    EXPECT_EQ(many.front().location, 0);
    EXPECT_EQ(many.back().end(), 30000);
}

TEST(LanguageDetection, SamplesWidenToWholeCharacters)
{
    // A sample that would end inside a surrogate pair takes the whole pair.
    QString text(1023, u'a');
    // The pair fills units 1023 and 1024, so a cut at 1024 would split it; the first sample
    // therefore grows to 1025 units.
    text += QStringLiteral(u"\U0001F600");
    text += QString(100, u'b');
    const QList<TextRange> ranges = sampleRanges(text);
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges[0], (TextRange{0, 1025}));

    // A single cluster longer than 2048 units cannot be sampled.
    QString marks = QStringLiteral("a") + QString(3000, QChar(0x0301));
    EXPECT_TRUE(sampleRanges(marks).isEmpty());
}

TEST(LanguageDetection, ObservationTakesTheTwoBestHypotheses)
{
    const ScriptedRecognizer recognizer({{"fr", 0.1}, {"en", 0.9}, {"de", 0.05}});
    const LanguageObservation observation = observe(QStringLiteral(u"Ab\u0301c 12!"), recognizer);
    EXPECT_EQ(observation.letterCount, 4); // A, b, the combining accent, c
    // The recogniser is asked for two; the best of them leads.
    EXPECT_EQ(observation.identifier, std::optional<QString>("en"));
    EXPECT_DOUBLE_EQ(observation.confidence, 0.9);
    EXPECT_DOUBLE_EQ(observation.runnerUpConfidence, 0.1);

    const LanguageObservation tied = observe("x", ScriptedRecognizer({{"fr", 0.5}, {"de", 0.5}}));
    // Equal confidences are settled by the identifier, "de" before "fr", and not by the order in
    // which the recogniser gave them.
    EXPECT_EQ(tied.identifier, std::optional<QString>("de"));

    const LanguageObservation none = observe("x", ScriptedRecognizer({}));
    // Without an answer the letters are still counted, so the observation can weigh in the total
    // without voting.
    EXPECT_EQ(none, (LanguageObservation{std::nullopt, 0, 0, 1}));
}

TEST(LanguageDetection, MixedScripts)
{
    const QString latin100(100, u'a');
    const QString cyrillic100(100, QChar(0x0436));
    // A second script needs at least 80 letters and at least a fifth of the whole. 79 Cyrillic
    // letters fail on number though they are 44 percent; 100 beside 400 are exactly a fifth and
    // pass, while 100 beside 401 fall just under it.
    const struct {
        const char* name;
        QString text;
        bool mixed;
    } cases[] = {
        {"no letters", "123 456 !?", false},
        {"latin only", latin100, false},
        {"100 latin and 100 cyrillic", latin100 + u'\n' + cyrillic100, true},
        {"100 latin and 79 cyrillic", latin100 + cyrillic100.left(79), false},
        {"80 of each", QString(80, u'a') + cyrillic100.left(80), true},
        {"cyrillic at a fifth", QString(400, u'a') + cyrillic100, true},
        {"cyrillic under a fifth", QString(401, u'a') + cyrillic100, false},
        {"han and latin", QString(100, QChar(0x4E2D)) + latin100, true},
        {"han beyond the basic plane", QString(100, u'a') + QStringLiteral(u"\U00020001").repeated(100), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyScripts(c.text), c.mixed) << c.name;
}

LanguageObservation said(const char* identifier, double confidence, double runnerUp, qint64 letters)
{
    return {identifier ? std::optional<QString>(identifier) : std::nullopt, confidence, runnerUp, letters};
}

TEST(LanguageDetection, DecisionTable)
{
    const auto en = DocumentLanguageMetadata::fromRawTags({"en"});
    const DocumentLanguageMetadata none;
    // An observation takes part from 40 letters, and 40 in total are too few. It votes with a
    // confidence from 0.8 to 1 and a wide enough margin over the runner-up. One that cannot vote
    // still adds its letters to the total: 100 for en beside 100 undecided leave en a share of
    // 0.5. The winner needs a share of 0.8 with the next language under 0.15: 400 to 60 gives 0.87
    // and 0.13 and passes, 800 to 150 gives 0.84 and 0.16 and does not.
    const struct {
        const char* name;
        QList<LanguageObservation> observations;
        bool mixed;
        DocumentLanguageMetadata expected;
    } cases[] = {
        {"one observation of 40 letters", {said("en", 0.9, 0.05, 40)}, false, none},
        {"two of 40 letters", {said("en", 0.9, 0.05, 40), said("en", 0.9, 0.05, 40)}, false, en},
        {"39 letters take no part", {said("en", 0.9, 0.05, 39), said("en", 0.9, 0.05, 40)}, false, none},
        {"mixed script", {said("en", 0.9, 0.05, 400)}, true, none},
        {"margin 0.2 does not vote but counts", {said("en", 0.9, 0.05, 100), said("fr", 0.95, 0.75, 100)}, false, none},
        {"confidence 0.79 does not vote", {said("en", 0.79, 0.0, 100)}, false, none},
        {"confidence above 1 does not vote", {said("en", 1.5, 0.0, 100)}, false, none},
        {"NaN does not vote", {said("en", std::nan(""), 0.0, 100)}, false, none},
        {"negative runner-up does not vote", {said("en", 0.9, -0.1, 100)}, false, none},
        {"no identifier", {said(nullptr, 0.9, 0.0, 100)}, false, none},
        {"malformed identifier", {said("en_US", 0.9, 0.0, 100)}, false, none},
        {"undetermined", {said("und", 0.9, 0.0, 100)}, false, none},
        {"400 en and 60 fr", {said("en", 0.9, 0.0, 400), said("fr", 0.9, 0.0, 60)}, false, en},
        {"800 en and 150 fr", {said("en", 0.9, 0.0, 800), said("fr", 0.9, 0.0, 150)}, false, none},
        {"identifier canonicalised", {said("EN", 0.9, 0.0, 100)}, false, en},
        {"exactly 0.8 and a margin of 0.25", {said("en", 0.8, 0.55, 100)}, false, en},
        {"top share exactly 0.8, runner-up under 0.15",
         {said("fr", 0.9, 0.0, 100), said("de", 0.9, 0.0, 100), said("en", 0.9, 0.0, 800)},
         false,
         en},
        {"top share under 0.8", {said("fr", 0.9, 0.0, 101), said("en", 0.9, 0.0, 399)}, false, none},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(decideLanguages(c.observations, c.mixed) == c.expected) << c.name;
}

TEST(LanguageDetection, WholeDocumentWithAScriptedRecognizer)
{
    const ScriptedRecognizer english({{"en", 0.97}, {"fr", 0.01}});
    QString text;
    while (text.size() < 30000)
        text += "A quiet sentence about the sea and the stars. ";
    const DocumentLanguageMetadata result = detectDocumentLanguages(text, english);
    EXPECT_EQ(result, DocumentLanguageMetadata::fromRawTags({"en"}));
    // One question per sample, and the text is long enough for the full 20. The count is checked
    // before the calls below can add to it.
    EXPECT_EQ(english.calls, 20);

    EXPECT_EQ(detectDocumentLanguages(QString(), english), DocumentLanguageMetadata{});
    // Eight letters make one sample but stay under the 40 that an observation needs, however
    // confident the answer.
    EXPECT_EQ(detectDocumentLanguages("Too short.", english), DocumentLanguageMetadata{});
}

TEST(LanguageDetection, RealRecognizerOnADocument)
{
    QString text;
    while (text.size() < 6000)
        text +=
            QStringLiteral(u"Der alte Leuchtturmwärter stieg jeden Abend die Treppe hinauf, um die Lampe anzuzünden. ");
    // With no recogniser passed, the default one answers; the text of 6072 units gives it six
    // samples.
    EXPECT_EQ(detectDocumentLanguages(text), DocumentLanguageMetadata::fromRawTags({"de"}));
}

} // namespace
} // namespace lumavoce
