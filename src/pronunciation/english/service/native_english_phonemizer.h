#pragma once

// NativeEnglishPhonemizer: the one door through which English text becomes phoneme strings.
// Once per process it verifies the pronunciation assets of "NeuralReaderAssets" against the
// program's pins and builds both dialects' pipelines and fallback spellers, all or nothing; for
// every request it admits and cleans the text, runs the dialect's pipeline, guards the output
// and splits off a leading speaker label's phonemes.
//
// Threads: prepare and phonemize are called on any thread with an event loop and resume there;
// the work runs one operation at a time on the instance's own serial worker. Every English
// caller of the process goes through shared(); tests build their own instances.

#include "foundation/serial_worker.h"
#include "pronunciation/english/fallback/native_bart_g2p.h"
#include "pronunciation/english/service/g2p_asset_files.h"
#include "speech/english/english_phonemizer.h"

#include <QString>

#include <functional>
#include <memory>

namespace lumavoce {

class NativeEnglishPhonemizer final : public EnglishPhonemizer {
public:
    static constexpr qsizetype maximumTextUnits = 1024;
    static constexpr qsizetype maximumTextBytes = 4096;
    static constexpr qsizetype maximumPhonemeBytes = 16384;

    // `assetsFolder` is the "NeuralReaderAssets" folder (empty: none); `pins` the table of the
    // eleven assets its manifest must list.
    NativeEnglishPhonemizer(QString assetsFolder, G2PExpectedAssets pins);
    ~NativeEnglishPhonemizer() override;

    // The process's instance over the application's resources and the program's pins; created
    // on first use, kept until the process ends.
    static std::shared_ptr<NativeEnglishPhonemizer> shared();

    QCoro::Task<Status<EnglishPhonemizerFailure>> prepare(CancellationToken token) override;
    QCoro::Task<Result<EnglishPhonemizerResult, EnglishPhonemizerFailure>> phonemize(QString text, bool british,
                                                                                     CancellationToken token) override;

    // The fallback the pipeline is given: the dialect's speller, checking `token` between steps.
    static std::function<Result<QString, BARTDecodeError>(const QString&)> bartFallback(NativeBARTG2P& runtime,
                                                                                        CancellationToken token);

    // The output guard: non-empty, at most 16384 UTF-8 bytes, no unresolved-word marker.
    static bool isAcceptableOutput(const QString& phonemes);

    // True at the first Cc or Cf scalar other than tab, line feed and carriage return.
    static bool containsDisallowedControlCharacter(const QString& text);

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<SerialWorker> m_worker;
};

} // namespace lumavoce
