/*
 * Checks that a dictionary loads only when its name, its place and its bytes all match a pin, and
 * that the error tells which layer refused it. The cases write a small file through
 * DictionaryFolder, which pins it, then alter the file, the folder or the pins and call
 * loadDictionary with the result. Refusals by the loader itself are read through resourceError,
 * while file-system and cancellation errors are taken from the error variant directly. Format
 * cases keep their pins correct, so there the content alone decides.
 */
#include "pronunciation/english/lexicon/data_resources_util.h"
#include "pronunciation/english/lexicon/lexicon.h"

#include "dictionary_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>

#include <functional>
#include <unistd.h>

namespace lumavoce {
namespace {

using testing::DictionaryFolder;

const QString goldName = QStringLiteral("us_gold.json");

// Narrows a load error to the loader's own kind. Success and errors of another kind both come back
// as nullopt, so a caller has to check hasValue as well to tell them apart.
std::optional<MisakiResourceError> resourceError(const Result<DictionaryEntries, DictionaryLoadError>& result)
{
    if (result)
        return std::nullopt;
    if (const auto* error = std::get_if<MisakiResourceError>(&result.error()))
        return *error;
    return std::nullopt;
}

// Takes QString paths and returns true on success. The leading :: in the body reaches the POSIX
// function; without it the name would mean this helper.
bool symlink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

TEST(DataResourcesUtil, RefusesFilesThatAreNotThePinnedPlainFile)
{
    const QJsonObject words{{QStringLiteral("hello"), QStringLiteral("həlˈO")}};
    const QByteArray bytes = QJsonDocument(words).toJson(QJsonDocument::Compact);
    // Writing through the index detaches this copy, so bytes keeps the original. The first "h" is
    // in the key, which turns "hello" into "jello" at the same length: the size still matches the
    // pin and only the digest can differ.
    QByteArray changed = bytes;
    changed[changed.indexOf("h")] = 'j';

    // What a case passes on to loadDictionary. Both values can differ from the name and folder the
    // file was written with.
    struct Arranged {
        QString name;
        QString folder;
    };
    const struct {
        const char* description;
        std::function<Arranged(DictionaryFolder&)> arrange;
        std::optional<MisakiResourceError> expected; // absent: loads
    } cases[] = {
        {"the pinned file",
         [&](DictionaryFolder& f) {
             return Arranged{goldName, f.path()};
         },
         std::nullopt},
        {"size one byte short",
         [&](DictionaryFolder& f) {
             f.pins()[goldName].bytes -= 1;
             return Arranged{goldName, f.path()};
         },
         MisakiResourceError::integrityFailure},
        {"size one byte long",
         [&](DictionaryFolder& f) {
             f.pins()[goldName].bytes += 1;
             return Arranged{goldName, f.path()};
         },
         MisakiResourceError::integrityFailure},
        {"one byte changed",
         [&](DictionaryFolder& f) {
             // write pins whatever it writes, so the changed bytes would match their own new pin
             // and load. Saving the old pin and putting it back is what creates the mismatch.
             const auto pin = f.pins().value(goldName);
             f.write(goldName, changed);
             f.pins()[goldName] = pin;
             return Arranged{goldName, f.path()};
         },
         MisakiResourceError::integrityFailure},
        {"other letter case",
         [&](DictionaryFolder& f) {
             // Only us_gold.json is pinned, so this spelling has no pin, even on a file system
             // that ignores letter case and would find the file.
             return Arranged{QStringLiteral("US_gold.json"), f.path()};
         },
         MisakiResourceError::unsafeAsset},
        {"unknown name",
         [&](DictionaryFolder& f) {
             return Arranged{QStringLiteral("x.json"), f.path()};
         },
         MisakiResourceError::unsafeAsset},
        {"pinned name behind a parent-folder component",
         [&](DictionaryFolder& f) {
             // The path leads back to the very same file and gets a valid pin of its own, so
             // nothing but the form of the name is left as a ground for refusal.
             const QString sneaky = QStringLiteral("../") + QDir(f.path()).dirName() + QStringLiteral("/us_gold.json");
             f.pins().insert(sneaky, f.pins().value(goldName));
             return Arranged{sneaky, f.path()};
         },
         MisakiResourceError::unsafeAsset},
        {"symlinked folder",
         [&](DictionaryFolder& f) {
             // The link lies beside the temporary folder. A leftover of the same name is removed
             // first, because symlink fails when the path already exists.
             const QString link = f.path() + QStringLiteral("-link");
             QFile::remove(link);
             symlink(f.path(), link);
             return Arranged{goldName, link};
         },
         MisakiResourceError::unsafeAsset},
        {"file symlinked to an identical copy",
         [&](DictionaryFolder& f) {
             // Size and digest still match through the link, so this case shows that a link in
             // place of the file is refused whatever it points to.
             QFile::rename(f.filePath(goldName), f.filePath(QStringLiteral("copy.json")));
             symlink(f.filePath(QStringLiteral("copy.json")), f.filePath(goldName));
             return Arranged{goldName, f.path()};
         },
         MisakiResourceError::integrityFailure},
        {"hard-linked copy",
         [&](DictionaryFolder& f) {
             ::link(QFile::encodeName(f.filePath(goldName)).constData(),
                    QFile::encodeName(f.filePath(QStringLiteral("second.json"))).constData());
             // A second hard link leaves the pinned name a regular file with the same bytes, so
             // unlike the symlink above it still loads.
             return Arranged{goldName, f.path()};
         },
         std::nullopt},
        {"a folder where the file should be",
         [&](DictionaryFolder& f) {
             // mkdir fails while a file holds the name, so the file goes first. The pin stays,
             // which gets the request past the name check and on to the file itself.
             QFile::remove(f.filePath(goldName));
             QDir(f.path()).mkdir(goldName);
             return Arranged{goldName, f.path()};
         },
         MisakiResourceError::integrityFailure},
    };
    // A fresh folder for each case keeps altered pins and files from reaching the next one.
    for (const auto& c : cases) {
        DictionaryFolder folder;
        folder.write(goldName, bytes);
        const Arranged arranged = c.arrange(folder);
        const auto loaded =
            DataResourcesUtil::loadDictionary(arranged.name, arranged.folder, lexiconInventories().usPhonemeInventory,
                                              folder.pins(), CancellationToken());
        // Both checks are needed: resourceError gives nullopt for a load that worked and also for
        // an error from another layer.
        EXPECT_EQ(loaded.hasValue(), !c.expected) << c.description;
        EXPECT_EQ(resourceError(loaded), c.expected) << c.description;
        if (loaded) {
            ASSERT_EQ(loaded->size(), 1u);
            EXPECT_EQ(loaded->front().first, QStringLiteral("hello"));
        }
    }
}

TEST(DataResourcesUtil, MissingFileOrFolderIsTheFileLayersError)
{
    DictionaryFolder folder;
    // The name has to be pinned, since an unpinned one is refused as unsafeAsset before a missing
    // file could be reported. The size and digest do not matter here, as there are no bytes to
    // compare them with.
    folder.pins().insert(goldName, {10, QString(64, QLatin1Char('0'))});
    const auto missingFile = DataResourcesUtil::loadDictionary(
        goldName, folder.path(), lexiconInventories().usPhonemeInventory, folder.pins(), CancellationToken());
    ASSERT_FALSE(missingFile);
    ASSERT_TRUE(std::holds_alternative<SafeFileError>(missingFile.error()));
    EXPECT_EQ(std::get<SafeFileError>(missingFile.error()).kind, SafeFileError::Kind::notFound);

    const auto missingFolder =
        DataResourcesUtil::loadDictionary(goldName, folder.filePath(QStringLiteral("absent")),
                                          lexiconInventories().usPhonemeInventory, folder.pins(), CancellationToken());
    ASSERT_FALSE(missingFolder);
    EXPECT_TRUE(std::holds_alternative<SafeFileError>(missingFolder.error()));
}

// Written as text: building a QJsonObject of this size one insert at a time is slow.
QByteArray wordsWith(qsizetype count)
{
    // Yields {"w0":"wˈɜd","w1":"wˈɜd"} for a count of 2 and {} for 0. The index makes each key
    // distinct, so the object really holds count words.
    QByteArray json = "{";
    for (qsizetype index = 0; index < count; ++index) {
        if (index)
            json += ',';
        // The literal is split before the "d" because a hex escape takes in every hex digit after
        // it, and \x9Cd would be read as one escape.
        json += "\"w" + QByteArray::number(index)
            + "\":\"w\xCB\x88\xC9\x9C"
              "d\"";
    }
    return json + "}";
}

QJsonObject tagsWith(int count)
{
    // The names T0, T1 and so on must differ, because inserting a key again would replace its
    // value and leave fewer tags than asked for.
    QJsonObject tags;
    for (int index = 0; index < count; ++index)
        tags.insert(QStringLiteral("T%1").arg(index), QStringLiteral("ə"));
    return tags;
}

// Limits are tried at the last accepted value and one past it: 150000 words, 512 bytes a word, 16
// tags, 32 bytes a tag name and 256 bytes of phonemes.
TEST(DataResourcesUtil, EnforcesTheDictionaryFormat)
{
    const QString phoneme256 = QString(128, QChar(0x0259)); // "ə" is two UTF-8 bytes
    const struct {
        const char* description;
        std::function<QByteArray()> bytes;
        bool valid;
    } cases[] = {
        {"array", [] { return QByteArray("[\"a\"]"); }, false},
        {"empty object", [] { return QByteArray("{}"); }, false},
        {"not JSON", [] { return QByteArray("{\"a\": "); }, false},
        {"150000 words", [] { return wordsWith(150000); }, true},
        {"150001 words", [] { return wordsWith(150001); }, false},
        {"512-byte word",
         [] {
             return QJsonDocument(QJsonObject{{QString(512, QLatin1Char('a')), "ə"}}).toJson();
         },
         true},
        {"513-byte word",
         [] {
             return QJsonDocument(QJsonObject{{QString(513, QLatin1Char('a')), "ə"}}).toJson();
         },
         false},
        {"empty word", [] { return QByteArray("{\"\": \"ə\"}"); }, false},
        {"tab in a word",
         [] {
             return QJsonDocument(QJsonObject{{QStringLiteral("a\tb"), "ə"}}).toJson();
         },
         false},
        {"joiner in a word",
         [] {
             // U+200D is the zero-width joiner, which does not show when printed, so two keys
             // could look alike and still differ.
             return QJsonDocument(QJsonObject{{QStringLiteral("a\u200Db"), "ə"}}).toJson();
         },
         false},
        {"16 tags",
         [] {
             return QJsonDocument(QJsonObject{{"w", tagsWith(16)}}).toJson();
         },
         true},
        {"17 tags",
         [] {
             return QJsonDocument(QJsonObject{{"w", tagsWith(17)}}).toJson();
         },
         false},
        {"no tags",
         [] {
             return QJsonDocument(QJsonObject{{"w", QJsonObject()}}).toJson();
         },
         false},
        {"null tag value",
         [] {
             // Null is accepted as the value of a tag, whereas null as the whole value of a word
             // is refused below.
             return QJsonDocument(QJsonObject{{"w", QJsonObject{{"DEFAULT", QJsonValue::Null}}}}).toJson();
         },
         true},
        {"32-byte tag name",
         [] {
             return QJsonDocument(QJsonObject{{"w", QJsonObject{{QString(32, QLatin1Char('T')), "ə"}}}}).toJson();
         },
         true},
        {"33-byte tag name",
         [] {
             return QJsonDocument(QJsonObject{{"w", QJsonObject{{QString(33, QLatin1Char('T')), "ə"}}}}).toJson();
         },
         false},
        {"nested tag object",
         [] {
             return QJsonDocument(QJsonObject{{"w", QJsonObject{{"T", QJsonObject{{"x", "ə"}}}}}}).toJson();
         },
         false},
        {"number value", [] { return QByteArray("{\"w\": 1}"); }, false},
        {"null value", [] { return QByteArray("{\"w\": null}"); }, false},
        {"256-byte phonemes",
         [&] {
             return QJsonDocument(QJsonObject{{"w", phoneme256}}).toJson();
         },
         true},
        {"257-byte phonemes",
         [&] {
             // The "d" is a valid phoneme, as wordsWith shows, so only the length can fail: 129
             // characters, but 257 bytes in UTF-8.
             return QJsonDocument(QJsonObject{{"w", phoneme256 + QLatin1Char('d')}}).toJson();
         },
         false},
        {"empty phonemes", [] { return QByteArray("{\"w\": \"\"}"); }, false},
        {"ASCII g",
         [] {
             // The phoneme is U+0261, which looks much like the ASCII letter used here. Only the
             // former belongs in a dictionary.
             return QJsonDocument(QJsonObject{{"go", "gˈO"}}).toJson();
         },
         false},
        {"letter with a combining mark",
         [] {
             return QJsonDocument(QJsonObject{{"w", QStringLiteral("e\u0301")}}).toJson();
         },
         false},
    };
    for (const auto& c : cases) {
        DictionaryFolder folder;
        folder.write(goldName, c.bytes());
        const auto loaded = DataResourcesUtil::loadDictionary(
            goldName, folder.path(), lexiconInventories().usPhonemeInventory, folder.pins(), CancellationToken());
        EXPECT_EQ(loaded.hasValue(), c.valid) << c.description;
        // Asking for this exact error keeps a failed pin or a missing file from passing as a
        // refusal of the format.
        if (!c.valid) {
            EXPECT_EQ(resourceError(loaded), MisakiResourceError::invalidDictionary) << c.description;
        }
    }
}

TEST(DataResourcesUtil, CancellationStopsTheReadAndTheWalks)
{
    DictionaryFolder folder;
    folder.write(goldName, wordsWith(120000)); // > 1 MiB
    // Confirms the size the test relies on. The pin holds the number of bytes written, so it can
    // be asked instead of the file.
    ASSERT_GT(folder.pins().value(goldName).bytes, 1 << 20);
    // The token is cancelled before the first call, so each step below has to notice it by itself,
    // without help from timing.
    CancellationToken token;
    token.cancel();

    auto root = SafeDirectory::openRoot(folder.path());
    ASSERT_TRUE(root);
    // Calls the read on its own with a correct pin, so that cancellation is the one thing that can
    // end it. loadDictionary is then tried with the same token.
    const auto read = DataResourcesUtil::readVerified(*root, goldName, folder.pins().value(goldName), token);
    ASSERT_FALSE(read);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(read.error()));

    const auto loaded = DataResourcesUtil::loadDictionary(
        goldName, folder.path(), lexiconInventories().usPhonemeInventory, folder.pins(), token);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(loaded.error()));

    // The parentheses choose the constructor that takes a count and a value, giving 5000 copies of
    // one entry. No file is involved, so this reaches the walk over entries alone.
    const DictionaryEntries entries(5000, {QStringLiteral("hello"), LexiconEntry(QStringLiteral("ə"))});
    EXPECT_FALSE(Lexicon::growDictionary(entries, token));
}

} // namespace
} // namespace lumavoce
