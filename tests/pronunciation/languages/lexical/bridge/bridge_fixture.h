#pragma once

// A pronunciation folder for the bridge tests, and a scripted lexical library that records what
// the bridge asks of it.

#include "pronunciation/languages/lexical/bridge/lexical_library.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <vector>

namespace lumavoce::testing {

// "Map" keys covering every letter the tests use: Latin with Spanish, French, German and
// Italian letters, Ukrainian Cyrillic, and Devanagari with its signs (virama, matras, anusvara).
inline QByteArray languageDescription()
{
    return QByteArrayLiteral(R"({"Map":{"a":["a"],"b":["b"],"c":["k"],"d":["d"],"e":["e"],"f":["f"],"g":["g"],)"
                             R"("h":[""],"i":["i"],"j":["x"],"k":["k"],"l":["l"],"m":["m"],"n":["n"],"o":["o"],)"
                             R"("p":["p"],"q":["k"],"r":["r"],"s":["s"],"t":["t"],"u":["u"],"v":["b"],"w":["w"],)"
                             R"("x":["ks"],"y":["j"],"z":["θ"],"ñ":["ɲ"],"á":["a"],"é":["e"],"í":["i"],"ó":["o"],)"
                             R"("ú":["u"],"ü":["u"],"ß":["s"],"ä":["ɛ"],"ö":["ø"],"à":["a"],"è":["ɛ"],"ç":["s"],)"
                             R"("п":["p"],"р":["r"],"и":["ɪ"],"в":["v"],"і":["i"],"т":["t"],)"
                             R"("न":["n"],"म":["m"],"स":["s"],"त":["t"],"े":["e"],"्":[""],"ं":["̃"],"ा":["aː"]},)"
                             R"("SrcDuplicate":[["ll","y"]],"Other":1})");
}

// A canonical temporary folder holding "language.json" and "weights4.json.zlib".
class PronunciationFolder {
public:
    PronunciationFolder()
    {
        EXPECT_TRUE(m_dir.isValid());
        m_root = QDir(m_dir.path()).canonicalPath();
        write("language.json", languageDescription());
        write("weights4.json.zlib", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile::remove(path(name));
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString path(const QString& name) const { return m_root + u'/' + name; }
    const QString& root() const { return m_root; }
    std::string rootBytes() const { return m_root.toStdString(); }

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// What the scripted library answers and what it was asked. Shared by every library it builds.
struct LibraryScript {
    std::atomic<int> builds = 0;
    std::atomic<int> phonemizeCalls = 0;
    // Pieces answered for a pre-processed word; by default the word and "p" + word.
    std::map<std::string, std::vector<lexical::PieceGroup>> answers;
    bool throwOnPhonemize = false;
};

class ScriptedLibrary final : public lexical::LexicalLibrary {
public:
    explicit ScriptedLibrary(LibraryScript& script)
        : m_script(script)
    {
    }

    std::string preprocess(const std::string&, const std::string& word) override { return word; }

    std::vector<lexical::PieceGroup> phonemize(const std::string&, const std::string& normalized) override
    {
        ++m_script.phonemizeCalls;
        if (m_script.throwOnPhonemize)
            throw std::runtime_error("library failure");
        if (const auto it = m_script.answers.find(normalized); it != m_script.answers.end())
            return it->second;
        return {{{normalized, 0}, {"p" + normalized, 1}}};
    }

private:
    LibraryScript& m_script;
};

inline lexical::LexicalLibraryBuilder scriptedBuilder(LibraryScript& script)
{
    return [&script](std::shared_ptr<const lexical::DiskGetter>) -> std::unique_ptr<lexical::LexicalLibrary> {
        ++script.builds;
        return std::make_unique<ScriptedLibrary>(script);
    };
}

inline std::string errorText()
{
    return R"({"error":"unsupported pronunciation"})";
}

} // namespace lumavoce::testing
