/*
 * Drives GoruutLanguagePhonemizer against temporary packs and a scripted bridge, so that each
 * stage of a reading can be provoked by choosing the lexicon, the text and the bridge's answer. A
 * word found in the lexicon is read from there, and other words go to the bridge, whose answer is
 * checked, rewritten and held against the allowed symbols. The remaining tests cover preparation:
 * a failed one can be retried on the same object, a successful one no longer needs the files, and
 * a cancelled token stops the reading. Results are flattened into one comparable Outcome.
 */
#include "lexical_pack_fixture.h"

#include "support/run_task.h"

#include <unistd.h>

namespace lumavoce::testing {
namespace {

using Outcome = std::variant<QStringList, OptionalSpeechError>;

// Folds the nested result into one value: no outer result becomes runtimeFailure, an inner success
// becomes its chunks, and an inner error becomes its OptionalSpeechError. An error of another type
// is recorded as a test failure and also returned as runtimeFailure, which no case here expects.
Outcome phonemizeWith(GoruutLanguagePhonemizer& phonemizer, const QString& text)
{
    auto result = runTask(phonemizer.phonemize(text, CancellationToken()));
    if (!result)
        return OptionalSpeechError::runtimeFailure;
    if (*result)
        return **result;
    const OptionalSpeechError* error = result->error().as<OptionalSpeechError>();
    EXPECT_NE(error, nullptr) << result->error().description().toStdString();
    return error ? *error : OptionalSpeechError::runtimeFailure;
}

// Formats an outcome for failure messages. The brackets keep chunk borders visible: the chunks "a"
// and "b, c" print as "chunks [a] [b, c]". Errors print as the number of their enumerator.
std::string show(const Outcome& outcome)
{
    if (const auto* chunks = std::get_if<QStringList>(&outcome))
        return "chunks [" + chunks->join(QStringLiteral("] [")).toStdString() + "]";
    return "error " + std::to_string(int(std::get<OptionalSpeechError>(outcome)));
}

TEST(GoruutLanguagePhonemizer, PronouncesThroughTheCascade)
{
    LexiconFile spanish;
    // With this entry "casa-grande" is answered whole. "casa-mar" has none, so it is split, "casa"
    // comes from the lexicon and only "mar" is asked of the bridge.
    spanish.lookup.insert(QStringLiteral("casa-grande"), QStringLiteral("kˈasa ɡɾˈande"));
    LexiconFile french;
    french.locale = QStringLiteral("fr-FR");
    french.language = QStringLiteral("French");
    // The copy is taken before the entry goes in, so french stays without "vole". The two cases
    // show that the phonemizer has its own reading, vˈɔl, and that a lexicon entry takes
    // precedence over it.
    LexiconFile frenchWithVole = french;
    frenchWithVole.lookup.insert(QStringLiteral("vole"), QStringLiteral("vˈol"));
    LexiconFile italian;
    italian.locale = QStringLiteral("it-IT");
    italian.language = QStringLiteral("Italian");
    // These three variants differ only in which mark the allowed set keeps. With one mark left,
    // the other is replaced by it; with neither, the text ends in unsupportedPhone.
    LexiconFile quotesOnly;
    quotesOnly.allowed.removeAll(QStringLiteral("'"));
    LexiconFile apostropheOnly;
    apostropheOnly.allowed.removeAll(QStringLiteral("\""));
    LexiconFile neither = quotesOnly;
    neither.allowed.removeAll(QStringLiteral("\""));
    LexiconFile wrongVersion;
    wrongVersion.version = QStringLiteral("0.6.4");
    LexiconFile german;
    german.locale = QStringLiteral("de-DE");
    german.language = QStringLiteral("German");
    german.modelKind = QStringLiteral("piper");

    ScriptedBridge bridge;
    bridge.answers["error"] = QByteArray(R"({"error":"unsupported pronunciation"})");
    // The phoneme "a" is allowed, so the refusal can only come from consumed lacking the last
    // letter of normalized: a reading of part of a word is not accepted.
    bridge.answers["unequal"] = QByteArray(R"({"consumed":"unequa","normalized":"unequal","phonemes":"a"})");
    bridge.answers["empty"] = ScriptedBridge::success(QStringLiteral("empty"), QString());
    // No answer at all, as opposed to the next one, which is JSON cut off in the middle. Both must
    // end in unsupportedText.
    bridge.answers["nothing"] = std::nullopt;
    bridge.answers["broken"] = QByteArray("{\"phonemes\":");
    // This answer is well formed, but ɒ is outside the allowed set, so the error is
    // unsupportedPhone and not the unsupportedText of a word without a usable reading.
    bridge.answers["foreign"] = ScriptedBridge::success(QStringLiteral("foreign"), QStringLiteral("fɒrən"));
    // "Città" is lowercased and loses its accent before the bridge is asked, hence this key. The
    // written accent still decides the stress: tʃˈitta comes out as ʧittˈa, with the mark moved
    // before the last vowel and tʃ joined into one symbol.
    bridge.answers["citta"] = ScriptedBridge::success(QStringLiteral("citta"), QStringLiteral("tʃˈitta"));
    bridge.answers["gato"] = ScriptedBridge::success(QStringLiteral("gato"), QStringLiteral("gˈato"));

    struct Case {
        const char* name;
        // A reference to one of the lexicons above, which must therefore outlive the case table.
        const LexiconFile& lexicon;
        const char* locale;
        QString text;
        Outcome expected;
        // The words expected to reach the bridge, in order. Left empty it means the calls are not
        // checked, not that none are expected.
        std::vector<QByteArray> asked = {};
    };
    const std::vector<Case> cases{
        {"lexicon word and bridge word",
         spanish,
         "es-ES",
         QStringLiteral("Casa, mundo."),
         QStringList{QStringLiteral("kˈasa , mundo .")},
         {"mundo"}},
        {"bare es reads as es-ES", spanish, "es", QStringLiteral("casa"), QStringList{QStringLiteral("kˈasa")}},
        {"locale outside the table", spanish, "en-US", QStringLiteral("casa"), OptionalSpeechError::invalidSelection},
        {"vole without an entry", french, "fr-FR", QStringLiteral("vole"), QStringList{QStringLiteral("vˈɔl")}},
        {"vole with an entry", frenchWithVole, "fr-FR", QStringLiteral("vole"), QStringList{QStringLiteral("vˈol")}},
        {"hyphenated word in the lexicon", spanish, "es-ES", QStringLiteral("casa-grande"),
         QStringList{QStringLiteral("kˈasa ɡɾˈande")}},
        {"hyphenated word out of the lexicon",
         spanish,
         "es-ES",
         QStringLiteral("casa-mar"),
         QStringList{QStringLiteral("kˈasa mar")},
         {"mar"}},
        {"apostrophed word split",
         spanish,
         "es-ES",
         QStringLiteral("d'casa"),
         QStringList{QStringLiteral("d kˈasa")},
         {"d"}},
        {"white space only", spanish, "es-ES", QStringLiteral(" \n "), OptionalSpeechError::unsupportedText},
        {"punctuation only", spanish, "es-ES", QStringLiteral("¡...!"), OptionalSpeechError::unsupportedText},
        {"unreadable text", spanish, "es-ES", QStringLiteral("50 %"), OptionalSpeechError::unsupportedText},
        {"bridge error", spanish, "es-ES", QStringLiteral("error"), OptionalSpeechError::unsupportedText},
        {"unequal normalized and consumed", spanish, "es-ES", QStringLiteral("unequal"),
         OptionalSpeechError::unsupportedText},
        {"empty phonemes", spanish, "es-ES", QStringLiteral("empty"), OptionalSpeechError::unsupportedText},
        {"null answer", spanish, "es-ES", QStringLiteral("nothing"), OptionalSpeechError::unsupportedText},
        {"undecodable answer", spanish, "es-ES", QStringLiteral("broken"), OptionalSpeechError::unsupportedText},
        {"symbol outside the set", spanish, "es-ES", QStringLiteral("foreign"), OptionalSpeechError::unsupportedPhone},
        {"Kokoro rewrites on bridge phonemes", spanish, "es-ES", QStringLiteral("gato"),
         QStringList{QStringLiteral("ɡˈato")}},
        {"Italian final accent",
         italian,
         "it-IT",
         QStringLiteral("Città"),
         QStringList{QStringLiteral("ʧittˈa")},
         {"citta"}},
        {"apostrophe becomes a quotation mark", quotesOnly, "es-ES", QStringLiteral("casa '"),
         QStringList{QStringLiteral("kˈasa \"")}},
        {"quotation mark becomes an apostrophe", apostropheOnly, "es-ES", QStringLiteral("«casa»"),
         QStringList{QStringLiteral("' kˈasa '")}},
        {"neither mark allowed", neither, "es-ES", QStringLiteral("casa '"), OptionalSpeechError::unsupportedPhone},
        {"lexicon refused", wrongVersion, "es-ES", QStringLiteral("casa"), OptionalSpeechError::invalidAsset},
        {"Piper language with a number", german, "de-DE", QStringLiteral("21"),
         QStringList{QStringLiteral("einundzwanziɡ")}},
    };
    for (const Case& c : cases) {
        LexicalPack pack(c.lexicon);
        // The bridge is shared by the cases, so its record is emptied first; otherwise words asked
        // by earlier cases would show up in the comparison. The pack and the phonemizer are new
        // each time, so no loaded lexicon carries over.
        bridge.asked->clear();
        GoruutLanguagePhonemizer phonemizer(pack.models(), QString::fromLatin1(c.locale), bridge.call());
        const Outcome outcome = phonemizeWith(phonemizer, c.text);
        EXPECT_EQ(outcome, c.expected) << c.name << ": " << show(outcome);
        if (!c.asked.empty()) {
            EXPECT_EQ(*bridge.asked, c.asked) << c.name;
        }
    }
}

// Each damage must make preparation fail with unsafeAsset, and the failure must not stick: once
// the folder is whole again, the same phonemizer has to prepare and read a word.
TEST(GoruutLanguagePhonemizer, RefusesAnUnsafeFolderUntilItIsRepaired)
{
    struct Case {
        const char* name;
        std::function<void(const LexicalPack&)> damage;
    };
    const std::vector<Case> cases{
        {"missing lexicon",
         [](const LexicalPack& p) { QFile::remove(p.file(QStringLiteral("pronunciation-lexicon.json"))); }},
        {"empty weights", [](const LexicalPack& p) { p.write(QStringLiteral("weights4.json.zlib"), {}); }},
        {"linked description", [](const LexicalPack& p) { p.replaceWithLink(QStringLiteral("language.json")); }},
        {"hard-linked lexicon",
         [](const LexicalPack& p) { p.addHardLink(QStringLiteral("pronunciation-lexicon.json")); }},
        {"description over its ceiling",
         [](const LexicalPack& p) { p.write(QStringLiteral("language.json"), QByteArray(1000001, ' ')); }},
    };
    ScriptedBridge bridge;
    for (const Case& c : cases) {
        LexicalPack pack;
        c.damage(pack);
        GoruutLanguagePhonemizer phonemizer(pack.models(), QStringLiteral("es-ES"), bridge.call());
        auto first = runTask(phonemizer.prepare(CancellationToken()));
        // The task itself has to finish and carry an error inside; a missing outer result would
        // not count as a refusal.
        ASSERT_TRUE(first && !*first) << c.name;
        ASSERT_NE(first->error().as<OptionalSpeechError>(), nullptr) << c.name;
        EXPECT_EQ(*first->error().as<OptionalSpeechError>(), OptionalSpeechError::unsafeAsset) << c.name;

        // The repaired pack prepares on the same phonemizer.
        QDir(pack.folder()).removeRecursively();
        // These names lie beside the folder, so the recursive removal does not reach them.
        // Removing a name that is absent merely returns false, which lets the same steps serve
        // every case.
        QDir(pack.folder() + QStringLiteral("/..")).remove(QStringLiteral("copy"));
        QDir(pack.folder() + QStringLiteral("/..")).remove(QStringLiteral("d"));
        // The folder itself went with its contents and must exist again before files can be
        // written into it.
        QDir().mkpath(pack.folder());
        pack.write(QStringLiteral("pronunciation-lexicon.json"), LexiconFile().bytes());
        pack.write(QStringLiteral("language.json"), descriptionBytes());
        // Two bytes are enough: preparation refuses empty weights but accepts these, and the
        // readings come from the lexicon or the scripted bridge.
        pack.write(QStringLiteral("weights4.json.zlib"), QByteArray("\x78\x9c", 2));
        auto second = runTask(phonemizer.prepare(CancellationToken()));
        ASSERT_TRUE(second) << c.name;
        EXPECT_TRUE(*second) << c.name;
        EXPECT_EQ(phonemizeWith(phonemizer, QStringLiteral("casa")), Outcome(QStringList{QStringLiteral("kˈasa")}))
            << c.name;
    }
}

TEST(GoruutLanguagePhonemizer, PreparesOnceAndStopsWhenCancelled)
{
    LexicalPack pack;
    ScriptedBridge bridge;
    GoruutLanguagePhonemizer phonemizer(pack.models(), QStringLiteral("es-ES"), bridge.call());
    auto first = runTask(phonemizer.prepare(CancellationToken()));
    ASSERT_TRUE(first && *first);
    // Once prepared, the lexicon stays even when the files go.
    QDir(pack.folder()).removeRecursively();
    auto second = runTask(phonemizer.prepare(CancellationToken()));
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(phonemizeWith(phonemizer, QStringLiteral("casa")), Outcome(QStringList{QStringLiteral("kˈasa")}));

    // The phonemizer is prepared and has just read the same word, so only the token can explain
    // the stop. The task is run directly because phonemizeWith would reduce the error to an
    // OptionalSpeechError, while the check needs the error itself.
    CancellationToken cancelled;
    cancelled.cancel();
    auto stopped = runTask(phonemizer.phonemize(QStringLiteral("casa"), cancelled));
    ASSERT_TRUE(stopped && !*stopped);
    EXPECT_TRUE(stopped->error().isCancellation());
}

} // namespace
} // namespace lumavoce::testing
