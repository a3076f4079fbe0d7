#pragma once

// The pronunciation front end of the eight lexical languages (es-ES, fr-FR, it-IT, pt-BR, hi-IN
// for Kokoro-family voices; nl-NL, de-DE, uk-UA for Piper-family voices). Prepare tests the
// pack's "Pronunciation" folder and loads its lexicon, once; phonemize tokenizes a segment,
// pronounces each word from the lexicon, a fixed override, its compound pieces or the lexical
// bridge, and packs the per-token strings into chunks of at most 510 scalars.
//
// Threads: created, called and destroyed on the GUI thread; file work, tokenizing and bridge
// calls run on the phonemizer's own serial worker, one operation at a time.
// Errors (inside EngineError): OptionalSpeechError, the cancellation error, or SafeFileError for
// a read of the lexicon the system failed.

#include "foundation/serial_worker.h"
#include "pronunciation/languages/lexical/goruut_lexicon.h"
#include "pronunciation/languages/lexical/goruut_text_normalizer.h"
#include "speech/optional/optional_language_phonemizer.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

// One word through the lexical bridge: (root, language, word) as UTF-8 to the answer's bytes,
// or nothing for a null answer. Blocking.
using GoruutWordCall = std::function<std::optional<QByteArray>(const QByteArray& root, const QByteArray& language,
                                                               const QByteArray& word)>;

// The application's bridge (LumavoceGoruutWord, its answer released with LumavoceGoruutFree).
GoruutWordCall lexicalBridgeWordCall();

class GoruutLanguagePhonemizer final : public OptionalLanguagePhonemizer {
public:
    // `locale` is the pack's language code; "es" is read as "es-ES".
    GoruutLanguagePhonemizer(QUrl installedModelsURL, QString locale,
                             GoruutWordCall wordCall = lexicalBridgeWordCall());
    ~GoruutLanguagePhonemizer() override;

    QCoro::Task<Status<EngineError>> prepare(CancellationToken token) override;
    QCoro::Task<Result<QStringList, EngineError>> phonemize(QString text, CancellationToken token) override;

    const QString& locale() const { return m_locale; }

    static constexpr qsizetype chunkLimit = 510;

private:
    // Set once by the first successful prepare; touched only on the worker.
    struct Prepared {
        QUrl folder; // the verified "Pronunciation" folder
        std::optional<GoruutLexicon> lexicon;
    };

    QUrl m_installedModelsURL;
    QString m_locale;
    GoruutWordCall m_wordCall;
    std::shared_ptr<Prepared> m_prepared = std::make_shared<Prepared>();
    std::unique_ptr<SerialWorker> m_worker;
};

} // namespace lumavoce
