#pragma once

// A lexical pack's installed models folder for the front end's tests: "Pronunciation" with a
// lexicon, a language description and weights, and a scripted bridge call.

#include "pronunciation/languages/lexical/goruut_language_phonemizer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace lumavoce::testing {

// The defaults describe a small valid lexicon, so a test sets only the field it is about.
struct LexiconFile {
    QString locale = QStringLiteral("es-ES");
    QString language = QStringLiteral("Spanish");
    QString modelKind = QStringLiteral("kokoro");
    QString version = QStringLiteral("0.6.3");
    int schema = 1;
    QJsonObject lookup{{QStringLiteral("casa"), QStringLiteral("kˈasa")}};
    QStringList allowed = defaultAllowed();
    // Written in place of `lookup` when set (large tables build faster as text).
    std::optional<QByteArray> lookupText;

    static QStringList defaultAllowed()
    {
        QStringList symbols;
        // The literal is wrapped in a u32string so that the loop stops before the terminating NUL,
        // which would otherwise become an allowed symbol.
        for (const char32_t c : std::u32string(U" .,!?:;'\"abcdefghijklmnopqrstuvwxyzɡʧʤʦʣɛɔɲʎθβðɣɾˈˌːʃʒ"))
            symbols.append(QString::fromStdU32String(std::u32string(1, c)));
        return symbols;
    }

    QByteArray bytes() const
    {
        // The lookup text is put in by replacing the empty object in the compact output, so lookup
        // must be empty for lookupText to take effect; with the default casa entry there is
        // nothing to match. The compact format matters too, as indented output has a space after
        // the colon.
        return QJsonDocument(QJsonObject{{QStringLiteral("schemaVersion"), schema},
                                         {QStringLiteral("locale"), locale},
                                         {QStringLiteral("goruutLanguage"), language},
                                         {QStringLiteral("modelKind"), modelKind},
                                         {QStringLiteral("goruutVersion"), version},
                                         {QStringLiteral("lookup"), lookup},
                                         {QStringLiteral("allowedPhonemes"), QJsonArray::fromStringList(allowed)}})
            .toJson(QJsonDocument::Compact)
            .replace("\"lookup\":{}", lookupText ? "\"lookup\":" + *lookupText : QByteArray("\"lookup\":{}"));
    }
};

inline QByteArray descriptionBytes()
{
    return QByteArrayLiteral(R"({"Map":{"a":["a"]},"SrcDuplicate":[]})");
}

class LexicalPack {
public:
    explicit LexicalPack(const LexiconFile& lexicon = LexiconFile())
    {
        // EXPECT is used because a fatal gtest assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(m_dir.isValid());
        // The temporary directory may itself be reached through a symbolic link, so its path is
        // resolved first. The only links left are then the ones a test makes.
        m_models = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/Models");
        EXPECT_TRUE(QDir().mkpath(m_models + QStringLiteral("/Pronunciation")));
        write(QStringLiteral("pronunciation-lexicon.json"), lexicon.bytes());
        write(QStringLiteral("language.json"), descriptionBytes());
        // The length is passed explicitly because the data ends in a NUL byte, which would
        // otherwise be taken as the end of the string.
        write(QStringLiteral("weights4.json.zlib"), QByteArray("\x78\x9c\x03\x00", 4));
    }

    void write(const QString& name, const QByteArray& bytes) const
    {
        // Removing the old file first means that a link left by the helpers below is replaced by a
        // new file and its target is not written to.
        QFile::remove(file(name));
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // The file moved beside the folder and a symbolic link left in its place.
    void replaceWithLink(const QString& name) const
    {
        const QString moved = folder() + QStringLiteral("/../moved-") + name;
        // Renaming does not overwrite, so this works once for each name in a pack.
        ASSERT_TRUE(QFile::rename(file(name), moved));
        ASSERT_TRUE(QFile::link(moved, file(name)));
    }

    // A second hard link to the file, outside the folder.
    void addHardLink(const QString& name) const
    {
        // The system call is used because QFile::link makes symbolic links. The file keeps its
        // name and content; only its link count goes up.
        ASSERT_EQ(::link(file(name).toLocal8Bit().constData(),
                         (folder() + QStringLiteral("/../hard-") + name).toLocal8Bit().constData()),
                  0);
    }

    QString folder() const { return m_models + QStringLiteral("/Pronunciation"); }
    QString file(const QString& name) const { return folder() + u'/' + name; }
    QUrl models() const { return QUrl::fromLocalFile(m_models); }

private:
    // Deletes the whole folder on destruction.
    QTemporaryDir m_dir;
    QString m_models;
};

// A bridge that answers from a table (word to answer bytes; "p:<word>" for others) and records
// the words it was asked.
struct ScriptedBridge {
    // Keyed by the word's UTF-8 bytes. An entry holding nullopt makes the call return no answer,
    // unlike a word that is missing from the table.
    std::map<QByteArray, std::optional<QByteArray>> answers;
    // Shared with the callables, so a test can read the words after handing the call over; copies
    // of the bridge share it too.
    std::shared_ptr<std::vector<QByteArray>> asked = std::make_shared<std::vector<QByteArray>>();

    static QByteArray success(const QString& word, const QString& phonemes)
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("consumed"), word},
                                         {QStringLiteral("normalized"), word},
                                         {QStringLiteral("phonemes"), phonemes}})
            .toJson(QJsonDocument::Compact);
    }

    GoruutWordCall call() const
    {
        // The table is copied when call() runs, so answers must be filled in before that. A word
        // without an entry is answered with itself as its phonemes.
        return [answers = answers, asked = asked](const QByteArray& root, const QByteArray&,
                                                  const QByteArray& word) -> std::optional<QByteArray> {
            EXPECT_TRUE(root.startsWith('/'));
            asked->push_back(word);
            if (const auto it = answers.find(word); it != answers.end())
                return it->second;
            return success(QString::fromUtf8(word), QString::fromUtf8(word));
        };
    }
};

} // namespace lumavoce::testing
