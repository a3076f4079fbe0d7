#include "pronunciation/languages/lexical/bridge/espeak_lexical_library.h"

#include "platform/synth/espeak_service.h"
#include "platform/text/case_mapping.h"
#include "platform/text/normalization.h"

#include <array>
#include <stdexcept>

namespace lumavoce::lexical {

namespace {

struct LanguageRow {
    std::string_view name;
    std::string_view voice;
    std::string_view locale;
};

constexpr std::array<LanguageRow, 8> languages{{
    {"Spanish", "es", "es-ES"},
    {"French", "fr", "fr-FR"},
    {"Italian", "it", "it-IT"},
    {"Portuguese", "pt-br", "pt-BR"},
    {"Hindi", "hi", "hi-IN"},
    {"Dutch", "nl", "nl-NL"},
    {"German", "de", "de-DE"},
    {"Ukrainian", "uk", "uk-UA"},
}};

const LanguageRow& rowFor(std::string_view language)
{
    for (const LanguageRow& row : languages) {
        if (row.name == language)
            return row;
    }
    throw std::invalid_argument("unsupported language");
}

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// espeak-ng marks a stretch it reads in another language's rules with "(en)" ... "(es)".
QString withoutLanguageMarkers(const QString& phonemes)
{
    QString out;
    out.reserve(phonemes.size());
    for (qsizetype i = 0; i < phonemes.size(); ++i) {
        if (phonemes[i] == u'(') {
            const qsizetype close = phonemes.indexOf(u')', i);
            if (close > i) {
                bool marker = true;
                for (qsizetype j = i + 1; j < close; ++j) {
                    const QChar c = phonemes[j];
                    if (!((c >= u'a' && c <= u'z') || c == u'-'))
                        marker = false;
                }
                if (marker) {
                    i = close;
                    continue;
                }
            }
        }
        out.append(phonemes[i]);
    }
    return out;
}

class EspeakLexicalLibrary final : public LexicalLibrary {
public:
    explicit EspeakLexicalLibrary(std::shared_ptr<const DiskGetter> files)
        : m_files(std::move(files))
    {
        const DictAnswer description = m_files->getDict(m_files->language(), DiskGetter::descriptionFile);
        if (description.error || !description.bytes)
            throw std::runtime_error("language description unavailable");
        rowFor(m_files->language());
    }

    std::string preprocess(const std::string& language, const std::string& word) override
    {
        const LanguageRow& row = rowFor(language);
        return lowercased(canonicalComposition(fromView(word)), fromView(row.locale)).toStdString();
    }

    std::vector<PieceGroup> phonemize(const std::string& language, const std::string& normalized) override
    {
        const LanguageRow& row = rowFor(language);
        const QString phonemes =
            withoutLanguageMarkers(EspeakService::instance().phonemize(fromView(normalized), fromView(row.voice)))
                .trimmed();
        if (phonemes.isEmpty())
            throw std::runtime_error("no phonemes");
        return {PieceGroup{WordPiece{normalized, 0}, WordPiece{phonemes.toStdString(), 1}}};
    }

private:
    std::shared_ptr<const DiskGetter> m_files;
};

} // namespace

std::unique_ptr<LexicalLibrary> makeEspeakLexicalLibrary(std::shared_ptr<const DiskGetter> files)
{
    return std::make_unique<EspeakLexicalLibrary>(std::move(files));
}

} // namespace lumavoce::lexical
