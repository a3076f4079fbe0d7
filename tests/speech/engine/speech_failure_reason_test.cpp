/*
 * Pins the reasons a listener can be given for failed speech, and the ways the engines' own errors
 * turn into them. One table holds the order, code and message of the reasons, and the first tests
 * run through it to check conversion in both directions, hashing and the one reason a listener can
 * remedy. The later tests map SpeechError and OptionalSpeechError values to reasons. The last one
 * checks that EngineError gives back the typed error it was built from.
 */
#include "speech/engine/engine_error.h"
#include "speech/engine/optional_speech_error.h"
#include "speech/engine/speech_error.h"
#include "speech/engine/speech_failure_reason.h"

#include <gtest/gtest.h>

#include <QSet>

namespace lumavoce {
namespace {

struct ReasonRow {
    SpeechFailureReason reason;
    const char* code;
    const char* message;
};

// Rows stand in the order of the enum, because the round-trip test compares each row's index with
// the numeric value of its reason. A new reason needs its row at the same position, and the size
// check fails until the row is there.
const ReasonRow reasonRows[] = {
    {SpeechFailureReason::noVoice, "voice.none", "No usable system voice is installed for this reading language."},
    {SpeechFailureReason::noAudio, "audio.empty", "The speech engine produced no usable audio."},
    {SpeechFailureReason::passageTooLong, "passage.too_long", "This passage exceeds the safe speech limit."},
    {SpeechFailureReason::voiceUnavailable, "voice.unavailable", "The selected voice is unavailable."},
    {SpeechFailureReason::assetsUnavailable, "assets.unavailable", "The on-device speech assets are unavailable."},
    {SpeechFailureReason::assetsInvalid, "assets.invalid", "The on-device speech assets failed validation."},
    {SpeechFailureReason::modelIncompatible, "model.incompatible",
     "The on-device speech model is incompatible with this build."},
    {SpeechFailureReason::unsupportedText, "pronunciation.unsupported_text",
     "This passage contains text the pronunciation system cannot safely process."},
    {SpeechFailureReason::unsupportedPronunciation, "pronunciation.unsupported_output",
     "The pronunciation result contains a sound the speech model does not support."},
    {SpeechFailureReason::pronunciationRuntimeFailure, "pronunciation.runtime_failure",
     "The on-device pronunciation model could not run."},
    {SpeechFailureReason::pronunciationInvalidOutput, "pronunciation.invalid_output",
     "The on-device pronunciation model returned invalid output."},
    {SpeechFailureReason::unsupportedVoice, "voice.unsupported", "The selected voice is not included in this build."},
    {SpeechFailureReason::invalidVoiceData, "voice.invalid_data", "The selected voice data failed validation."},
    {SpeechFailureReason::synthesisRuntimeFailure, "synthesis.runtime_failure",
     "The on-device speech model could not run."},
    {SpeechFailureReason::synthesisInvalidOutput, "synthesis.invalid_output",
     "The on-device speech model returned invalid audio."},
    {SpeechFailureReason::invalidRate, "rate.invalid", "The selected playback speed is outside the supported range."},
    {SpeechFailureReason::audioOutputUnavailable, "audio.output_unavailable", "Audio output could not start."},
    {SpeechFailureReason::unknownEngineFailure, "engine.unknown",
     "The speech engine reported an unclassified failure."},
    {SpeechFailureReason::languageSelectionRequired, "language.choice_required",
     "Choose this document's reading language in Settings before starting speech."},
    {SpeechFailureReason::voiceNotInstalled, "voice.not_installed",
     "The natural voice is not installed. To get it, run scripts/setup --neural-voice in Lumavoce's source folder "
     "and build again."},
};

TEST(SpeechFailureReason, EveryCaseHasItsCodeAndMessageAndRoundTrips)
{
    // This stops the test when the table and the enum differ in length, since the checks by
    // position below would then only add noise.
    ASSERT_EQ(std::size(reasonRows), std::size_t(speechFailureReasonCount));
    QSet<QString> codes;
    for (std::size_t i = 0; i < std::size(reasonRows); ++i) {
        const ReasonRow& row = reasonRows[i];
        // Adds the code to any failure message in this pass, so the failing row can be told from
        // the others.
        SCOPED_TRACE(row.code);
        EXPECT_EQ(static_cast<std::size_t>(row.reason), i);
        EXPECT_EQ(rawValue(row.reason), QString::fromUtf8(row.code));
        EXPECT_EQ(message(row.reason), QString::fromUtf8(row.message));
        EXPECT_EQ(speechFailureReasonFromRawValue(QString::fromUtf8(row.code)), row.reason);
        // A reason hashes like its code under the same seed, so a changed code also changes the
        // hash.
        EXPECT_EQ(qHash(row.reason, 7), qHash(rawValue(row.reason), 7));
        codes.insert(rawValue(row.reason));
    }
    // A set drops duplicates, so a full count proves that no two reasons share a code.
    EXPECT_EQ(codes.size(), speechFailureReasonCount);
}

TEST(SpeechFailureReason, OnlyAVoiceThatIsNotInstalledIsToldWithoutItsCode)
{
    // The right-hand side is true for a single row, so the loop checks both that voiceNotInstalled
    // is remediable and that no other reason in the table is.
    for (const ReasonRow& row : reasonRows)
        EXPECT_EQ(isRemediedByListener(row.reason), row.reason == SpeechFailureReason::voiceNotInstalled) << row.code;
}

TEST(SpeechFailureReason, RawValueMustMatchExactly)
{
    // Near misses of real codes must give no reason: a space on either side, different case, a
    // bare prefix and an extra full stop. Parsing neither trims nor folds case.
    for (const char* text : {"voice.none ", " voice.none", "Voice.none", "VOICE.NONE", "", "voice", "engine.unknown."})
        EXPECT_EQ(speechFailureReasonFromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(SpeechFailureReason, DefaultClassification)
{
    const std::pair<SpeechError, SpeechFailureReason> positional[] = {
        {SpeechError::noVoice, SpeechFailureReason::noVoice},
        {SpeechError::noAudio, SpeechFailureReason::noAudio},
        {SpeechError::tooLong, SpeechFailureReason::passageTooLong},
        {SpeechError::unavailable, SpeechFailureReason::voiceUnavailable},
    };
    // For a SpeechError the two functions agree; they differ only in what they do with other
    // errors, which the next loop covers.
    for (const auto& [error, reason] : positional) {
        EXPECT_EQ(fromSpeechError(EngineError(error)), reason);
        EXPECT_EQ(fromSpeechErrorIfAny(EngineError(error)), reason);
    }
    // A cancellation, an error of another enum and a plain int are all foreign here. One function
    // falls back to unknownEngineFailure, while the other returns nothing, so its caller can tell
    // an unmapped error from a mapped one.
    for (const EngineError& unrelated :
         {EngineError(CancellationError{}), EngineError(OptionalSpeechError::invalidAudio), EngineError(42)}) {
        EXPECT_EQ(fromSpeechError(unrelated), SpeechFailureReason::unknownEngineFailure);
        EXPECT_EQ(fromSpeechErrorIfAny(unrelated), std::nullopt);
    }
}

TEST(SpeechError, MessagesUseThisSystemsWords)
{
    // This text is longer than the message of the passageTooLong reason, which ends after the
    // first sentence, so the two must be kept apart when either changes.
    EXPECT_EQ(message(SpeechError::tooLong),
              QStringLiteral("This passage exceeds the safe speech limit. Try a shorter passage."));
    EXPECT_EQ(message(SpeechError::unavailable),
              QStringLiteral("This voice is not available. System speech is still usable."));
    for (SpeechError e : {SpeechError::noVoice, SpeechError::noAudio, SpeechError::tooLong, SpeechError::unavailable})
        EXPECT_FALSE(message(e).contains(QStringLiteral("Apple")));
}

TEST(OptionalSpeechError, MapsThroughItsFixedTable)
{
    // Indices of the reasons, by the error's position.
    const int table[] = {11, 4, 5, 5, 7, 8, 10, 6, 13, 14, 15};
    // The position is the error's enum value and the entry is the reason's index in reasonRows:
    // error 0 gives 11, which is unsupportedVoice. Reordering either enum breaks this table.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(static_cast<int>(failureReason(static_cast<OptionalSpeechError>(i))), table[i]) << i;
    // These two are also checked by name, so a reordering that happens to keep the numbers in step
    // still has to keep their meaning.
    EXPECT_EQ(failureReason(OptionalSpeechError::unsafeAsset), SpeechFailureReason::assetsInvalid);
    EXPECT_EQ(failureReason(OptionalSpeechError::invalidChunks), SpeechFailureReason::pronunciationInvalidOutput);
}

TEST(EngineError, KeepsTheTypedErrorAndUnwrapsVariants)
{
    const EngineError plain(OptionalSpeechError::notPrepared);
    // The pointer is null for any type other than the stored one, so this must stop the test
    // before the next line dereferences it.
    ASSERT_NE(plain.as<OptionalSpeechError>(), nullptr);
    EXPECT_EQ(*plain.as<OptionalSpeechError>(), OptionalSpeechError::notPrepared);
    EXPECT_EQ(plain.as<SpeechError>(), nullptr);
    EXPECT_FALSE(plain.isCancellation());

    // The variant is opened and its active alternative stored. If the variant itself were kept,
    // the cancellation inside it would not be recognised.
    const EngineError fromVariant(std::variant<OptionalSpeechError, CancellationError>(CancellationError{}));
    EXPECT_TRUE(fromVariant.isCancellation());
    EXPECT_TRUE(isCancellation(cancellationErrorAs<EngineError>()));

    EXPECT_EQ(EngineError(SpeechError::noAudio).description(), message(SpeechError::noAudio));
}

} // namespace
} // namespace lumavoce
