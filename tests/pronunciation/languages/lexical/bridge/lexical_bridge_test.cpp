#include "bridge_fixture.h"

#include "pronunciation/languages/lexical/bridge/bridge_answer.h"
#include "pronunciation/languages/lexical/bridge/disk_getter.h"
#include "pronunciation/languages/lexical/bridge/lexical_bridge.h"

#include <QFile>

#include <unistd.h>

namespace lumavoce::testing {
namespace {

using lexical::LexicalBridge;
using lexical::PieceGroup;

std::string answerFor(const std::string& word)
{
    return lexical::successAnswer(word, word, "p" + word);
}

TEST(LexicalBridgeInputs, RefusesWhatThePartRefusesAndPassesTheLimits)
{
    PronunciationFolder folder;
    QDir(folder.root()).mkdir(QStringLiteral("inner"));
    QFile::link(folder.root(), folder.path(QStringLiteral("link")));
    const std::string root = folder.rootBytes();
    const std::string eighty(80, 'a');
    std::string eightyTwoByte;
    for (int i = 0; i < 80; ++i)
        eightyTwoByte += "ñ";

    struct Case {
        const char* name;
        std::optional<std::string> root;
        std::optional<std::string> language;
        std::optional<std::string> word;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"null root", std::nullopt, "Spanish", "hola", false},
        {"null language", root, std::nullopt, "hola", false},
        {"null word", root, "Spanish", std::nullopt, false},
        {"empty word", root, "Spanish", "", false},
        {"invalid UTF-8", root, "Spanish", "ho\xC3la", false},
        {"overlong UTF-8", root, "Spanish", "\xC0\xAF", false},
        {"81 code points", root, "Spanish", std::string(81, 'a'), false},
        {"513 bytes", root, "Spanish", std::string(513, 'a'), false},
        {"80 code points", root, "Spanish", eighty, true},
        {"80 code points in 160 bytes", root, "Spanish", eightyTwoByte, true},
        {"lower-case language", root, "spanish", "hola", false},
        {"unknown language", root, "English", "hola", false},
        {"relative root", "tmp", "Spanish", "hola", false},
        {"trailing separator", root + "/", "Spanish", "hola", false},
        {"root through a link", folder.path(QStringLiteral("link")).toStdString(), "Spanish", "hola", false},
        {"root holding ..", root + "/inner/..", "Spanish", "hola", false},
        {"root holding .", root + "/.", "Spanish", "hola", false},
        {"repeated separator", "/" + root, "Spanish", "hola", false},
        {"root of 4097 bytes", "/" + std::string(4096, 'a'), "Spanish", "hola", false},
        {"missing root", root + "/absent", "Spanish", "hola", false},
        {"U+0001 in the word", root, "Spanish", "ho\x01la", false},
        {"letter outside the set", root, "Spanish", "hoλa", false},
        {"accepted word", root, "Spanish", "hola", true},
    };
    for (const Case& c : cases) {
        LibraryScript script;
        LexicalBridge bridge(scriptedBuilder(script));
        const std::string answer =
            bridge.word(c.root ? c.root->c_str() : nullptr, c.language ? c.language->c_str() : nullptr,
                        c.word ? c.word->c_str() : nullptr);
        if (c.accepted) {
            EXPECT_EQ(answer, answerFor(*c.word)) << c.name;
        } else {
            EXPECT_EQ(answer, errorText()) << c.name;
            EXPECT_EQ(script.phonemizeCalls, 0) << c.name << ": reached the library";
        }
    }
}

TEST(LexicalBridgeCache, BuildsOncePerPairAndKeepsTheEngineWhenABuildFails)
{
    PronunciationFolder spanish;
    PronunciationFolder french;
    PronunciationFolder broken;
    broken.write(QStringLiteral("language.json"), R"({"SrcDuplicate":[]})");
    LibraryScript script;
    LexicalBridge bridge(scriptedBuilder(script));
    const std::string es = spanish.rootBytes();
    const std::string fr = french.rootBytes();
    const std::string bad = broken.rootBytes();

    EXPECT_EQ(bridge.word(es.c_str(), "Spanish", "hola"), answerFor("hola"));
    EXPECT_EQ(bridge.word(es.c_str(), "Spanish", "mundo"), answerFor("mundo"));
    EXPECT_EQ(script.builds, 1);

    // The same folder under another language is another pair.
    EXPECT_EQ(bridge.word(es.c_str(), "Italian", "ciao"), answerFor("ciao"));
    EXPECT_EQ(bridge.word(fr.c_str(), "French", "oui"), answerFor("oui"));
    EXPECT_EQ(bridge.word(es.c_str(), "Spanish", "hola"), answerFor("hola"));
    EXPECT_EQ(script.builds, 4);

    // A description without "Map" is refused at every call; the Spanish engine stays.
    EXPECT_EQ(bridge.word(bad.c_str(), "Spanish", "hola"), errorText());
    EXPECT_EQ(bridge.word(bad.c_str(), "Spanish", "hola"), errorText());
    EXPECT_EQ(bridge.word(es.c_str(), "Spanish", "hola"), answerFor("hola"));
    EXPECT_EQ(script.builds, 4);

    bridge.release();
    EXPECT_EQ(bridge.word(es.c_str(), "Spanish", "hola"), answerFor("hola"));
    EXPECT_EQ(script.builds, 5);
}

TEST(LexicalBridgeCache, RefusesAnOversizedOrHardLinkedDescription)
{
    struct Case {
        const char* name;
        std::function<void(const PronunciationFolder&)> damage;
    };
    const std::vector<Case> cases{
        {"1000001 bytes",
         [](const PronunciationFolder& f) {
             QByteArray bytes = languageDescription();
             bytes.append(QByteArray(1000001 - bytes.size(), ' '));
             f.write(QStringLiteral("language.json"), bytes);
         }},
        {"second hard link",
         [](const PronunciationFolder& f) {
             ASSERT_EQ(::link(f.path(QStringLiteral("language.json")).toLocal8Bit().constData(),
                              f.path(QStringLiteral("copy.json")).toLocal8Bit().constData()),
                       0);
         }},
        {"symbolic link",
         [](const PronunciationFolder& f) {
             f.write(QStringLiteral("real.json"), languageDescription());
             QFile::remove(f.path(QStringLiteral("language.json")));
             QFile::link(f.path(QStringLiteral("real.json")), f.path(QStringLiteral("language.json")));
         }},
        {"missing", [](const PronunciationFolder& f) { QFile::remove(f.path(QStringLiteral("language.json"))); }},
        {"empty Map", [](const PronunciationFolder& f) { f.write(QStringLiteral("language.json"), R"({"map":{}})"); }},
        {"not JSON", [](const PronunciationFolder& f) { f.write(QStringLiteral("language.json"), "{\"Map\":"); }},
    };
    for (const Case& c : cases) {
        PronunciationFolder folder;
        c.damage(folder);
        LibraryScript script;
        LexicalBridge bridge(scriptedBuilder(script));
        EXPECT_EQ(bridge.word(folder.rootBytes().c_str(), "Spanish", "hola"), errorText()) << c.name;
        EXPECT_EQ(script.builds, 0) << c.name;
    }

    // Exactly at the ceiling, with the key names in another case, it is read.
    PronunciationFolder folder;
    QByteArray bytes = languageDescription().replace("\"Map\"", "\"mAP\"");
    bytes.append(QByteArray(1000000 - bytes.size(), ' '));
    folder.write(QStringLiteral("language.json"), bytes);
    LibraryScript script;
    LexicalBridge bridge(scriptedBuilder(script));
    EXPECT_EQ(bridge.word(folder.rootBytes().c_str(), "Spanish", "hola"), answerFor("hola"));
}

TEST(LexicalBridgeAnswers, RefusesPiecesItCannotTrust)
{
    PronunciationFolder folder;
    const std::string tooLong(257, 'a');
    const std::string longest(256, 'a');
    struct Case {
        const char* name;
        std::vector<PieceGroup> pieces;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"two phoneme pieces", {{{"hola", 0}, {"o", 1}, {"la", 2}}}, errorText()},
        {"no phoneme piece", {{{"hola", 0}}}, errorText()},
        {"pieces that do not rebuild the word", {{{"ho", 0}, {"o", 1}}, {{"lo", 0}, {"lo", 1}}}, errorText()},
        {"source in the wrong order", {{{"la", 0}, {"la", 1}}, {{"ho", 0}, {"o", 1}}}, errorText()},
        {"257 code points", {{{"hola", 0}, {tooLong, 1}}}, errorText()},
        {"phonemes of padding only", {{{"hola", 0}, {"__", 1}}}, errorText()},
        {"256 code points", {{{"hola", 0}, {longest, 1}}}, lexical::successAnswer("hola", "hola", longest)},
        {"pieces in order, padding trimmed, trailing space dropped",
         {{{"ho ", 0}, {"_ˈo_", 1}}, {{"la", 0}, {"la__", 1}}},
         lexical::successAnswer("hola", "hola", "ˈola")},
    };
    for (const Case& c : cases) {
        LibraryScript script;
        script.answers["hola"] = c.pieces;
        LexicalBridge bridge(scriptedBuilder(script));
        EXPECT_EQ(bridge.word(folder.rootBytes().c_str(), "Spanish", "hola"), c.expected) << c.name;
    }

    LibraryScript failing;
    failing.throwOnPhonemize = true;
    LexicalBridge bridge(scriptedBuilder(failing));
    EXPECT_EQ(bridge.word(folder.rootBytes().c_str(), "Spanish", "hola"), errorText());
    failing.throwOnPhonemize = false;
    EXPECT_EQ(bridge.word(folder.rootBytes().c_str(), "Spanish", "hola"), answerFor("hola"));
    EXPECT_EQ(failing.builds, 1);
}

TEST(LexicalBridgeAnswers, WritesTheExactBytes)
{
    struct Case {
        std::string consumed;
        std::string phonemes;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a", "b", R"({"consumed":"a","normalized":"a","phonemes":"b"})"},
        {"<&>", "\"\\", R"({"consumed":"\u003c\u0026\u003e","normalized":"\u003c\u0026\u003e","phonemes":"\"\\"})"},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\x01\n",
         R"({"consumed":"\u2028\u2029","normalized":"\u2028\u2029","phonemes":"\u0001\n"})"},
        {"a\xFF", "ˈa", "{\"consumed\":\"a\xEF\xBF\xBD\",\"normalized\":\"a\xEF\xBF\xBD\",\"phonemes\":\"ˈa\"}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lexical::successAnswer(c.consumed, c.consumed, c.phonemes), c.expected);
    EXPECT_EQ(lexical::errorAnswer(), errorText());
}

TEST(LexicalBridgeFiles, ServesOnlyItsOwnLanguageAndFiles)
{
    PronunciationFolder folder;
    folder.write(QStringLiteral("other.json"), "{}");
    const lexical::DiskGetter files(folder.rootBytes(), "Spanish");

    const auto description = files.getDict("Spanish", "language.json");
    ASSERT_TRUE(description.bytes);
    EXPECT_EQ(*description.bytes, languageDescription().toStdString());
    EXPECT_FALSE(description.error);
    const auto weights = files.getDict("Spanish", "weights4.json.zlib");
    ASSERT_TRUE(weights.bytes);
    EXPECT_TRUE(lexical::DiskGetter::isNewFormat(*weights.bytes));

    for (const auto& [language, name] : std::vector<std::pair<std::string, std::string>>{
             {"French", "language.json"}, {"Spanish", "other.json"}, {"Spanish", "../language.json"}}) {
        const auto answer = files.getDict(language, name);
        EXPECT_FALSE(answer.bytes) << language << " " << name;
        EXPECT_FALSE(answer.error) << language << " " << name;
    }

    QFile::remove(folder.path(QStringLiteral("weights4.json.zlib")));
    QFile::link(folder.path(QStringLiteral("other.json")), folder.path(QStringLiteral("weights4.json.zlib")));
    EXPECT_EQ(files.getDict("Spanish", "weights4.json.zlib").error, "invalid asset");
    QFile::remove(folder.path(QStringLiteral("weights4.json.zlib")));
    folder.write(QStringLiteral("weights4.json.zlib"), QByteArray(25165825, 'x'));
    EXPECT_EQ(files.getDict("Spanish", "weights4.json.zlib").error, "invalid asset");

    struct Header {
        QByteArray data;
        bool zlib;
    };
    const std::vector<Header> headers{{QByteArray("\x78\x9c", 2), true},  {QByteArray("\x78\x01", 2), true},
                                      {QByteArray("\x78\x5e", 2), true},  {QByteArray("\x78\xda", 2), true},
                                      {QByteArray("\x78\x00", 2), false}, {QByteArray("\x78", 1), false},
                                      {QByteArray("\x79\x9c", 2), false}, {QByteArray(), false}};
    for (const Header& h : headers)
        EXPECT_EQ(lexical::DiskGetter::isNewFormat(h.data.toStdString()), h.zlib) << h.data.toHex().constData();
}

} // namespace
} // namespace lumavoce::testing
