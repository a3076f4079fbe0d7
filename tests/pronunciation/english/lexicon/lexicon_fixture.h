/*
 * Supplies the word lists for the lookup tests and turns them into a loaded Lexicon, American or
 * British. makeLookupLexicon writes a gold and a silver file into a DictionaryFolder, which pins
 * them, and passes folder and pins to Lexicon::init. The British gold list is the American one
 * with some entries replaced, so the remaining words sound the same in both.
 */
#pragma once

#include "dictionary_fixture.h"
#include "pronunciation/english/lexicon/lexicon.h"

#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace lumavoce::testing {

// Small US and GB lexicons: the letters, the number and currency words, and a few words for the
// special-word, suffix and tag rules. The GB one has no "to", so that case is covered too.
inline QJsonObject lookupFixtureGold(bool british)
{
    // An object as value holds one reading per tag: "record" has its own for NOUN and VERB and a
    // DEFAULT for other tags. The "None" reading of "read" is the one expected for a verb when
    // nothing is known of the word after it. "hello" carries only a secondary stress and "yo"
    // none, which gives the stress rules something to change.
    QJsonObject gold{
        {"A", "ˈA"},
        {"B", "bˈi"},
        {"E", "ˈi"},
        {"G", "ʤˈi"},
        {"I", "ˈI"},
        {"M", "ˈɛm"},
        {"N", "ˈɛn"},
        {"S", "ˈɛs"},
        {"U", "jˈu"},
        {"zero", "zˈiɹO"},
        {"one", "wˈʌn"},
        {"two", "tˈu"},
        {"three", "θɹˈi"},
        {"four", "fˈɔɹ"},
        {"five", "fˈIv"},
        {"six", "sˈɪks"},
        {"eight", "ˈAt"},
        {"nine", "nˈIn"},
        {"twelve", "twˈɛlv"},
        {"twenty", "twˈɛnti"},
        {"thirty", "θˈɜɹɾi"},
        {"forty", "fˈɔɹɾi"},
        {"fifty", "fˈɪfti"},
        {"sixty", "sˈɪksti"},
        {"hundred", "hˈʌndɹəd"},
        {"thousand", "θˈWzənd"},
        {"first", "fˈɜɹst"},
        {"point", "pˈYnt"},
        {"minus", "mˈInəs"},
        {"and", "ˈænd"},
        {"dollar", "dˈɑləɹ"},
        {"cent", "sˈɛnt"},
        {"pound", "pˈWnd"},
        {"pence", "pˈɛns"},
        {"euro", "jˈʊɹO"},
        {"percent", "pəɹsˈɛnt"},
        {"dot", "dˈɑt"},
        {"versus", "vˈɜɹsəs"},
        {"am", "ˈæm"},
        {"in", "ˈɪn"},
        {"hello", "hɛlˌO"},
        {"yo", "jO"},
        {"don't", "dˈOnt"},
        {"cat", "kˈæt"},
        {"bus", "bˈʌs"},
        {"fly", "flˈI"},
        {"stop", "stˈɑp"},
        {"need", "nˈid"},
        {"want", "wˈɑnt"},
        {"wait", "wˈAt"},
        {"run", "ɹˈʌn"},
        {"make", "mˈAk"},
        {"get", "ɡˈɛt"},
        {"gather", "ɡˈæðəɹ"},
        {"used", QJsonObject{{"VBD", "jˈuzd"}, {"DEFAULT", "jˈust"}}},
        {"record", QJsonObject{{"NOUN", "ɹˈɛkəɹd"}, {"VERB", "ɹəkˈɔɹd"}, {"DEFAULT", "ɹˈɛkɔɹd"}}},
        {"read", QJsonObject{{"VERB", "ɹˈid"}, {"None", "ɹˈɛd"}}},
        {"to", "tˈu"},
    };
    if (british) {
        gold.remove("to");
        // insert replaces the value of an existing key, so "used", "record" and "read" lose their
        // tag objects here and have a single reading in British. The first std::pair fixes the
        // element type for the bare braces after it.
        for (const auto& [word, phonemes] : {std::pair{"cat", "kˈat"}, {"stop", "stˈɒp"},     {"want", "wˈɒnt"},
                                             {"gather", "ɡˈaðə"},      {"am", "ˈam"},         {"and", "ˈand"},
                                             {"dollar", "dˈɒlə"},      {"dot", "dˈɒt"},       {"thirty", "θˈɜːti"},
                                             {"forty", "fˈɔːti"},      {"four", "fˈɔː"},      {"zero", "zˈɪəɹQ"},
                                             {"percent", "pəsˈɛnt"},   {"versus", "vˈɜːsəs"}, {"euro", "jˈʊəɹQ"},
                                             {"record", "ɹˈɛkɔːd"},    {"hello", "hɛlˌQ"},    {"yo", "jQ"},
                                             {"don't", "dˈQnt"},       {"zero", "zˈɪəɹQ"},    {"used", "jˈuːst"},
                                             {"read", "ɹˈiːd"},        {"first", "fˈɜːst"}})
            gold.insert(word, phonemes);
    }
    return gold;
}

inline std::unique_ptr<const Lexicon> makeLookupLexicon(bool british)
{
    // The folder and its files vanish when this function returns, so the lexicon has to take in
    // all it needs during init.
    DictionaryFolder folder;
    const char* prefix = british ? "gb" : "us";
    folder.write(QString::fromLatin1(prefix) + QStringLiteral("_gold.json"), lookupFixtureGold(british));
    // "zebra" and "ibm" are in silver alone, which lets tests tell a silver hit, rated 3, from a
    // gold hit, rated 4.
    folder.write(QString::fromLatin1(prefix) + QStringLiteral("_silver.json"),
                 QJsonObject{{"zebra", "zˈibɹə"}, {"ibm", "ˈIbɛm"}});
    auto lexicon = Lexicon::init(british, folder.path(), folder.pins(), CancellationToken());
    // A failed load becomes a null pointer, so callers have to check it before use.
    return lexicon ? std::move(*lexicon) : nullptr;
}

} // namespace lumavoce::testing
