/*
 * Runs whole sentences through GoruutLanguagePhonemizer with its default bridge and checks that
 * the output stays within the symbol sets recorded from espeak-ng. One sentence table drives both
 * tests. The first writes a pack per language whose lexicon allows exactly the recorded symbols,
 * then phonemizes the sentence; the second leaves the phonemizer out and compares the recorded
 * sets of the Kokoro languages with the tokenizer vocabulary. A changed symbol set therefore has
 * to hold in both.
 */
#include "lexical_pack_fixture.h"

#include "support/run_task.h"

#include <QSet>

namespace lumavoce::testing {
namespace {

// A file that cannot be opened is recorded as a failure without stopping the test. The read then
// gives no bytes and the caller gets an empty object, which the emptiness and size checks in the
// tests catch.
QJsonObject jsonFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The allowed symbols of each locale's test lexicon, collected from espeak-ng's output by
// collect_espeak_symbols.py.
QJsonObject espeakSymbols()
{
    return jsonFile(QStringLiteral(LUMAVOCE_SOURCE_DIR "/tests/pronunciation/languages/lexical/espeak_symbols.json"));
}

struct LanguageSentence {
    const char* locale;
    const char* language;
    const char* kind;
    const char* text;
};

const std::vector<LanguageSentence>& sentences()
{
    static const std::vector<LanguageSentence> all{
        {"es-ES", "Spanish", "kokoro", "Tengo 3 gatos."},   {"fr-FR", "French", "kokoro", "J'ai 3 chats."},
        {"it-IT", "Italian", "kokoro", "Ho 3 gatti."},      {"pt-BR", "Portuguese", "kokoro", "Tenho 3 gatos."},
        {"hi-IN", "Hindi", "kokoro", "मेरे पास 3 किताबें हैं।"},  {"nl-NL", "Dutch", "piper", "Ik heb 3 katten."},
        {"de-DE", "German", "piper", "Ich habe 3 Katzen."}, {"uk-UA", "Ukrainian", "piper", "У мене 3 коти."},
    };
    return all;
}

// A "language.json" whose "Map" holds every letter of the sentence's words.
QByteArray descriptionFor(const QString& text, const QString& locale)
{
    // A JSON object holds a key once, so repeated letters collapse into one entry. If
    // normalization fails, the failure is recorded and the map stays empty.
    QJsonObject map;
    const auto tokens = GoruutTextNormalizer::normalizeText(text, locale);
    EXPECT_TRUE(tokens);
    for (const GoruutToken& token : tokens ? *tokens : QList<GoruutToken>{}) {
        for (const char32_t c : token.text.toStdU32String())
            map.insert(QString::fromStdU32String(std::u32string(1, c)), QJsonArray{QStringLiteral("x")});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("Map"), map}}).toJson(QJsonDocument::Compact);
}

TEST(GoruutEspeak, EachLanguageReadsASentenceWithANumberInsideItsSymbols)
{
    const QJsonObject symbols = espeakSymbols();
    for (const LanguageSentence& s : sentences()) {
        const QString locale = QString::fromLatin1(s.locale);
        LexiconFile lexicon;
        lexicon.locale = locale;
        lexicon.language = QString::fromLatin1(s.language);
        lexicon.modelKind = QString::fromLatin1(s.kind);
        // The lone entry matches no word of the sentences, so their words have to go on to the
        // bridge. It cannot be dropped, because the loader refuses an empty lookup, and its value
        // must itself consist of allowed symbols.
        lexicon.lookup = QJsonObject{{QStringLiteral("zzz"), QStringLiteral(" ")}};
        lexicon.allowed.clear();
        QSet<char32_t> allowed;
        for (const char32_t c : symbols.value(locale).toString().toStdU32String()) {
            lexicon.allowed.append(QString::fromStdU32String(std::u32string(1, c)));
            allowed.insert(c);
        }
        // A locale absent from the JSON reads as an empty string. Stopping here names that cause
        // before the lexicon is refused for lacking a space.
        ASSERT_FALSE(allowed.isEmpty()) << s.locale;
        LexicalPack pack(lexicon);
        pack.write(QStringLiteral("language.json"), descriptionFor(QString::fromUtf8(s.text), locale));

        GoruutLanguagePhonemizer phonemizer(pack.models(), locale);
        auto result = runTask(phonemizer.phonemize(QString::fromUtf8(s.text), CancellationToken()));
        ASSERT_TRUE(result) << s.locale;
        ASSERT_TRUE(*result) << s.locale << ": " << result->error().description().toStdString() << " "
                             << (result->error().as<OptionalSpeechError>()
                                     ? int(*result->error().as<OptionalSpeechError>())
                                     : -1);
        ASSERT_FALSE((*result)->isEmpty());
        for (const QString& chunk : **result) {
            std::cout << s.locale << ": " << chunk.toStdString() << "\n";
            // The length is counted in code points, not in UTF-16 units or bytes.
            EXPECT_LE(chunk.toStdU32String().size(), 510u);
            for (const char32_t c : chunk.toStdU32String())
                EXPECT_TRUE(allowed.contains(c)) << s.locale << " U+" << std::hex << unsigned(c);
        }
    }
}

// Every symbol a Kokoro-read language's test lexicon allows, the Kokoro rewrites applied, is in
// the shipped Kokoro vocabulary, so its chunks encode end to end.
TEST(GoruutEspeak, KokoroLanguagesStayInsideTheKokoroVocabulary)
{
    const QJsonObject vocabulary = jsonFile(QStringLiteral(LUMAVOCE_RESOURCES_DIR "/NeuralReaderAssets/tokenizer.json"))
                                       .value(u"model")
                                       .toObject()
                                       .value(u"vocab")
                                       .toObject();
    // Missing keys yield empty objects along the chain, so an unread or reshaped file shows up
    // here as size 0, and a changed vocabulary as another count.
    ASSERT_EQ(vocabulary.size(), 115);
    const QJsonObject symbols = espeakSymbols();
    for (const LanguageSentence& s : sentences()) {
        // The view compares characters; comparing the bare pointer with the literal would compare
        // addresses.
        if (QByteArrayView(s.kind) != "kokoro")
            continue;
        for (const char32_t c : symbols.value(QString::fromLatin1(s.locale)).toString().toStdU32String()) {
            EXPECT_TRUE(vocabulary.contains(QString::fromStdU32String(std::u32string(1, c))))
                << s.locale << " U+" << std::hex << unsigned(c);
        }
    }
}

} // namespace
} // namespace lumavoce::testing
