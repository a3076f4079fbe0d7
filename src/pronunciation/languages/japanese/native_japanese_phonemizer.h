#pragma once

// The pronunciation front end of the Japanese language pack. Prepare verifies the pack's pinned
// files, decodes the kana reading resources and opens the analyser on the pack's dictionary;
// phonemize normalises a segment, analyses it, checks the analysis against the text, reads
// Latin-script words through the English operation, and assembles and chunks the phonemes.
//
// Threads: created, called and destroyed on the GUI thread. File, analyser and assembly work
// runs on the phonemizer's own serial worker, one operation at a time; the analyser is used only
// there. English readings are awaited on the calling thread, one at a time.
// Errors (inside EngineError): JapaneseFrontendError, the cancellation error, SafeFileError for
// a read the system failed, JsonError for an analysis that does not decode, and whatever the
// English operation fails with.

#include "foundation/serial_worker.h"
#include "pronunciation/languages/japanese/japanese_analyser.h"
#include "pronunciation/languages/japanese/japanese_legacy_frontend.h"
#include "pronunciation/languages/japanese/japanese_resource_pins.h"
#include "speech/english/english_phonemizer.h"
#include "speech/optional/optional_language_phonemizer.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

// Reads one Latin-script word in US English; gives its whole phoneme string.
using EnglishPronunciation =
    std::function<QCoro::Task<Result<QString, EngineError>>(QString word, CancellationToken token)>;

class NativeJapanesePhonemizer final : public OptionalLanguagePhonemizer {
public:
    NativeJapanesePhonemizer(QUrl modelsFolder, std::optional<EnglishPronunciation> englishPronunciation,
                             QMap<QString, JapaneseResourcePins::Asset> pins = JapaneseResourcePins::assets(),
                             JapaneseAnalyserOpener openAnalyser = openMecabAnalyser);
    ~NativeJapanesePhonemizer() override;

    QCoro::Task<Status<EngineError>> prepare(CancellationToken token) override;
    QCoro::Task<Result<QStringList, EngineError>> phonemize(QString text, CancellationToken token) override;

    static constexpr qsizetype chunkLimit = 510;

    // The English operation of the application: the process-wide English phonemizer in its US
    // dialect, whose whole phoneme string is used; its errors pass on unchanged.
    static EnglishPronunciation englishHelper();
    // The same over another English phonemizer (tests).
    static EnglishPronunciation englishHelper(std::shared_ptr<EnglishPhonemizer> english);

private:
    // Set together, once, by the first successful prepare; read by later jobs on the worker.
    struct Prepared {
        std::optional<JapaneseLegacyFrontend> frontend;
        std::unique_ptr<JapaneseAnalyser> handle;
    };

    QUrl m_modelsFolder;
    std::optional<EnglishPronunciation> m_english;
    QMap<QString, JapaneseResourcePins::Asset> m_pins;
    JapaneseAnalyserOpener m_openAnalyser;
    std::shared_ptr<Prepared> m_prepared = std::make_shared<Prepared>();
    std::unique_ptr<SerialWorker> m_worker;
};

} // namespace lumavoce
