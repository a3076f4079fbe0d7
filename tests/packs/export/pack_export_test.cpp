/*
 * Tests the export of an installed pack from the inventory rules to the finished ZIP. The early
 * tests take the stages singly: validating manifest and descriptor, composing the reuse notice,
 * compressing a stream and creating the archive file. The later ones run the whole build through
 * ExportBench, which installs a small pack and names a workspace parent inside the fixture's
 * temporary folder. Successful builds are read back entry by entry and compared with the installed
 * files; failed ones are checked for their error and, in most cases, for an empty workspace
 * parent.
 */
#include "documents/epub/zip/epub_zip_archive.h"
#include "foundation/digest.h"
#include "pack_fixture.h"
#include "packs/export/export_archive_builder.h"
#include "packs/export/export_inventory.h"
#include "packs/export/export_zip_writer.h"
#include "platform/zlib/raw_deflate.h"
#include "platform/zlib/raw_deflate_stream.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using namespace lumavoce;
using namespace lumavoce::testing;

namespace {

constexpr auto invalid = OptionalPackExportError::invalidInventory;

bool isError(const ExportFailure& failure, OptionalPackExportError expected)
{
    const auto* own = std::get_if<OptionalPackExportError>(&failure);
    return own && *own == expected;
}

// Works on a copy of the fixture's manifest and fills in the rights, licences and notes that an
// export requires. The asset list is kept, so its sizes and digests still describe the fixture's
// files. The notes have two lines to show that a line break survives into the notice.
ModelPackManifest exportable(PackFixture& pack)
{
    ModelPackManifest manifest = pack.manifest;
    manifest.rightsStatus = ModelPackRightsStatus::approvedForDistribution;
    manifest.licenses = {{"Voice", "CC-BY-4.0", QUrl("https://example.org/l/voice"), true},
                         {"Lexicon", "MIT", QUrl("https://example.org/l/lexicon"), false}};
    manifest.notes = "First line\nSecond line";
    return manifest;
}

// The indentation and final newline matter: the archive has to hold exactly these bytes, so
// parsing and rewriting the JSON would show up as a difference.
const QByteArray descriptor = "{\n    \"id\": \"x\"\n}\n";

TEST(PackExport, InventoryRules)
{
    PackFixture pack;
    const ModelPackManifest base = exportable(pack);
    // The unspoiled manifest has to pass first. Otherwise the rows below could fail for a reason
    // they share instead of their own change.
    EXPECT_TRUE(validateExportInventory(base, descriptor));

    // The size and the 64-digit digest are well formed, so the path decides the outcome. No such
    // file exists on disk, which is fine because validation receives no folder.
    const auto withAsset = [&](const QString& path, const QString& digest = QString(64, u'a')) {
        ModelPackManifest m = base;
        m.assets.append({path, 5, digest, std::nullopt});
        return m;
    };
    struct Case {
        const char* name;
        ModelPackManifest manifest;
        // The default lets most rows leave the descriptor out. The leading :: is needed because
        // the member has the same name as the constant.
        QByteArray descriptor = ::descriptor;
    };
    ModelPackManifest evaluation = base;
    evaluation.rightsStatus = ModelPackRightsStatus::evaluationOnly;
    ModelPackManifest spacedVersion = base;
    spacedVersion.version = "1.0 beta";
    ModelPackManifest longID = base;
    // One character over the limit; the name check after the loop shows that 100 is still
    // accepted.
    longID.id = QString(101, u'a');
    ModelPackManifest noNotices = base;
    // Removes the files under Notices/ and keeps the rest, so the manifest stays well formed but
    // carries no notice.
    noNotices.assets.removeIf([](const ModelPackAsset& a) { return a.relativePath.startsWith("Notices/"); });
    ModelPackManifest upperDigest = base;
    upperDigest.assets[0].sha256 = upperDigest.assets[0].sha256.toUpper();
    ModelPackManifest noLicences = base;
    noLicences.licenses.clear();
    // A row differs from the base in one respect. The path rows cover spellings that could
    // collide, leave the expected folders or hide something: U+200B, for instance, is a zero-width
    // space that cannot be seen in a listing. The last two rows keep the manifest valid and spoil
    // the descriptor, first with a JSON array and then with no bytes.
    const std::vector<Case> cases{
        {"evaluation only", evaluation},
        {"version with a space", spacedVersion},
        {"101-character id", longID},
        {"paths differing in case", withAsset("Models/MODEL.onnx")},
        {"paths differing by an accent", withAsset("Models/módel.onnx")},
        {"first folder other", withAsset("Voices/a.bin")},
        {"two slashes", withAsset("Models//a.bin")},
        {"dot-dot", withAsset("Models/../a.bin")},
        {"backslash", withAsset("Models/a\\b.bin")},
        {"single component", withAsset("Models")},
        {"control character", withAsset(QString("Models/a") + QChar(0x200B) + "b.bin")},
        {"no notices", noNotices},
        {"upper-case digest", upperDigest},
        {"no licences", noLicences},
        {"descriptor not an object", base, "[1]"},
        {"descriptor empty", base, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto checked = validateExportInventory(row.manifest, row.descriptor);
        // Stops the test at the first row that is wrongly accepted, because a successful result
        // has no error to read.
        ASSERT_FALSE(checked);
        EXPECT_TRUE(isError(checked.error(), invalid));
    }
    EXPECT_TRUE(isSafeExportName(QString(100, u'a')));
    for (const char* name : {"", ".", "..", "a b", "a/b", "é"})
        EXPECT_FALSE(isSafeExportName(name)) << name;
}

// The notice is legal text for the recipient, so its wording, line breaks and lack of a final
// newline are fixed here. A change to the template has to be repeated in this literal.
TEST(PackExport, ReuseNoticeByteForByte)
{
    PackFixture pack;
    const QString expected =
        QStringLiteral("THIRD-PARTY LANGUAGE PACK — REUSE INFORMATION\n"
                       "\n"
                       "Pack: Test Voice (lumavoce.voice.test, version 1.0)\n"
                       "Source: https://example.org/voices\n"
                       "Revision: abc123\n"
                       "\n"
                       "This unencrypted ZIP contains only the installed third-party model/voice/\n"
                       "pronunciation assets, their original notices, and the exact pack descriptor.\n"
                       "It does not contain your books, documents, reading history, or receipts.\n"
                       "Shared acoustic models bundled separately with Lumavoce are not duplicated.\n"
                       "\n"
                       "These files retain their original component licenses. You may use, copy,\n"
                       "modify, and redistribute them to the extent their respective licenses\n"
                       "permit. Lumavoce does not impose additional restrictions on those rights\n"
                       "or add encryption/DRM to this export. Keep the supplied notices and required\n"
                       "attribution. ShareAlike obligations (including CC-BY-SA), notices of changes,\n"
                       "and other conditions apply where the relevant component's license requires.\n"
                       "Read the complete notices before reusing or redistributing a component.\n"
                       "\n"
                       "COMPONENTS\n"
                       "- Voice: CC-BY-4.0\n"
                       "  Source/license: https://example.org/l/voice\n"
                       "- Lexicon: MIT\n"
                       "  Source/license: https://example.org/l/lexicon\n"
                       "\n"
                       "PACK NOTES\n"
                       "First line\n"
                       "Second line\n"
                       "\n"
                       "This export does not grant rights to Tarnel trademarks, the Lumavoce app,\n"
                       "or material outside the listed third-party pack. No warranty is added;\n"
                       "consult the original component licenses and warranty disclaimers.");
    // Comparing UTF-8 covers the bytes that go into the archive, including the dash in the title,
    // which takes three of them.
    EXPECT_EQ(makeReuseReadme(exportable(pack)).toUtf8(), expected.toUtf8());
}

TEST(PackExport, EncodingStreamRoundTrips)
{
    // The 3345805 bytes end in a run of one repeated letter, so the encoder meets two different
    // kinds of data in one stream.
    const QByteArray input = generatedBytes(3 * 1048576 + 77, 9) + QByteArray(200000, 'z');
    RawDeflateStream encoder;
    ASSERT_TRUE(encoder.isValid());
    std::vector<std::uint8_t> encoded;
    // Appends in call order. The vector is a complete stream only after finish has run, since the
    // encoder may hold output back until then.
    const RawDeflateStream::Sink sink = [&](const std::uint8_t* data, std::size_t length) {
        encoded.insert(encoded.end(), data, data + length);
        return true;
    };
    // The odd step makes 12 writes: eleven of 300001 bytes and a last one of 45794, which mid
    // shortens by itself. The run of z starts at offset 3145805, inside the eleventh piece, so it
    // crosses a write boundary.
    for (qsizetype at = 0; at < input.size(); at += 300001) {
        const auto piece = input.mid(at, 300001);
        ASSERT_TRUE(encoder.write(reinterpret_cast<const std::uint8_t*>(piece.constData()), piece.size(), sink));
    }
    ASSERT_TRUE(encoder.finish(sink));
    RawInflateStream decoder;
    // One byte more than the input, so a decoder that produces too much shows up in the length
    // check instead of being cut off at the right size.
    std::vector<std::uint8_t> decoded(input.size() + 1);
    const std::uint8_t* in = encoded.data();
    std::size_t inLength = encoded.size();
    std::uint8_t* out = decoded.data();
    std::size_t outLength = decoded.size();
    RawInflateStream::Status status = RawInflateStream::Status::progressed;
    // Each call moves the pointers on and lowers the remaining lengths. An error status ends the
    // loop as well, and the assertion after it then fails.
    while (status == RawInflateStream::Status::progressed)
        status = decoder.inflate(in, inLength, out, outLength);
    ASSERT_EQ(status, RawInflateStream::Status::streamEnd);
    // Capacity minus what is left is the number of bytes written. On success exactly the one spare
    // byte remains.
    ASSERT_EQ(decoded.size() - outLength, static_cast<std::size_t>(input.size()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(decoded.data()), input.size()), input);
}

// Creating the archive must not reuse a name that is taken, whether by a file or by a link. The
// error is archiveFailed here, whereas the verified copy answers the same situation with
// unsafeFile.
TEST(PackExport, WriterRefusesATakenName)
{
    QTemporaryDir temporary;
    writeBytes(temporary.path() + "/outside.zip", "keep");
    writeBytes(temporary.path() + "/taken.zip", "keep");
    ASSERT_TRUE(QFile::link(temporary.path() + "/outside.zip", temporary.path() + "/linked.zip"));
    const SafeDirectory folder = std::move(*SafeDirectory::openRoot(temporary.path()));
    for (const char* name : {"taken.zip", "linked.zip"}) {
        auto writer = ExportZipWriter::create(folder, name, 1000);
        ASSERT_FALSE(writer) << name;
        EXPECT_TRUE(isError(writer.error(), OptionalPackExportError::archiveFailed));
    }
    // Reading both files back shows that the refusal came before anything was truncated, either
    // directly or through the link.
    EXPECT_EQ(readBytes(temporary.path() + "/outside.zip"), "keep");
    EXPECT_EQ(readBytes(temporary.path() + "/taken.zip"), "keep");
}

// Holds an installed pack and what a build needs from it. The pack is declared before the manifest
// because the manifest is derived from it in the constructor.
struct ExportBench {
    PackFixture pack;
    ModelPackManifest manifest;
    QString parent;
    explicit ExportBench(std::vector<std::pair<QString, qint64>> assets = {{"Models/model.onnx", 3000},
                                                                           {"Models/voices/af.bin", 1200},
                                                                           {"Notices/LICENSE.txt", 40}})
        : pack(std::move(assets))
    {
        manifest = exportable(pack);
        pack.install();
        // The folder is not created here; the build has to make it. It lies in the fixture's
        // temporary folder, away from the user's real cache.
        parent = pack.temporary.path() + "/cache/PackExports";
    }
    // The canonical path is needed because the build refuses a source root reached through a link,
    // and a temporary folder may itself lie behind one. The result is empty if the folder does not
    // exist, so the pack has to be installed first.
    QString runtime() const { return QFileInfo(pack.folders.runtimeFolder).canonicalFilePath(); }
    // Lists what is left under the workspace parent. A parent that was never created also gives an
    // empty list, so a build that fails early passes the same check.
    QStringList workspaces() const
    {
        return QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }
};

// Tells a file that was replaced from one left in place: a new file put under the same name
// normally has another inode. Zero stands for a path that cannot be read.
ino_t inodeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST(PackExport, BuildsAnArchiveThatStrictReadersAccept)
{
    ExportBench bench;
    std::map<QString, ino_t> inodes;
    std::map<QString, qint64> times;
    // The values have to be taken before the build, so that the later comparison can show the
    // installed files were neither replaced nor rewritten.
    for (const auto& [path, bytes] : bench.pack.contents) {
        inodes[path] = inodeOf(bench.pack.runtimePath(path));
        times[path] = QFileInfo(bench.pack.runtimePath(path)).lastModified().toMSecsSinceEpoch();
    }
    auto built = buildExportArchive(bench.manifest, descriptor, bench.runtime(), bench.parent, ExportCancellation());
    ASSERT_TRUE(built);
    EXPECT_EQ(QFileInfo(built->archivePath).fileName(), "Lumavoce-lumavoce.voice.test-1.0.zip");
    // Nothing but the archive may remain, so the files staged for it are gone by the time the
    // build returns. Hidden names are listed too, so a leftover starting with a dot would be
    // noticed.
    EXPECT_EQ(QDir(built->workspace.root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Lumavoce-lumavoce.voice.test-1.0.zip"});

    const QByteArray archive = readBytes(built->archivePath);
    EPUBExtractorConfiguration limits;
    // Raised far up so that test data which happens to compress well is not turned away by the
    // reader's ratio limit.
    limits.maximumCompressionRatio = 100000;
    auto opened = EPUBZIPArchive::open(archive, limits);
    ASSERT_TRUE(opened);
    // Three assets plus the descriptor and the reuse notice make five, so an extra entry for a
    // folder or temporary file would fail here.
    EXPECT_EQ(opened->entriesByPath().size(), 5);
    for (const auto& [path, bytes] : bench.pack.contents) {
        auto data = opened->data("Pack/" + path);
        ASSERT_TRUE(data) << path.toStdString();
        EXPECT_EQ(*data, bytes);
        EXPECT_EQ(inodeOf(bench.pack.runtimePath(path)), inodes[path]);
        EXPECT_EQ(QFileInfo(bench.pack.runtimePath(path)).lastModified().toMSecsSinceEpoch(), times[path]);
    }
    EXPECT_EQ(*opened->data("Pack/Lumavoce-language-pack.json"), descriptor);
    EXPECT_EQ(*opened->data("Pack/README-REUSE.txt"), makeReuseReadme(bench.manifest).toUtf8());

    // A second, independent reader, used where python3 is installed and skipped elsewhere. The
    // arguments go in as a list, so the path needs no shell quoting.
    const QString python = QStandardPaths::findExecutable("python3");
    if (!python.isEmpty()) {
        QProcess check;
        check.start(python, {"-m", "zipfile", "-t", built->archivePath});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    }
    // After a success the workspace belongs to the caller, who has to remove it once the archive
    // has been used.
    removeExportWorkspace(built->workspace);
    EXPECT_TRUE(bench.workspaces().isEmpty());
}

TEST(PackExport, FailuresLeaveNoWorkspace)
{
    {
        SCOPED_TRACE("notice over the limit, after the copy");
        ExportBench bench;
        // The notes are copied into the notice, so 300000 characters push it over its size limit.
        // The manifest is otherwise the usual valid one, and the failure is still reported as an
        // invalid inventory.
        bench.manifest.notes = QString(300000, u'n');
        auto built =
            buildExportArchive(bench.manifest, descriptor, bench.runtime(), bench.parent, ExportCancellation());
        ASSERT_FALSE(built);
        EXPECT_TRUE(isError(built.error(), invalid));
        EXPECT_TRUE(bench.workspaces().isEmpty());
    }
    {
        SCOPED_TRACE("installed file changed");
        ExportBench bench;
        // Keeps the length of 40 bytes, so the size still matches the manifest and the digest has
        // to reveal the change.
        writeBytes(bench.pack.runtimePath("Notices/LICENSE.txt"), QByteArray(40, 'x'));
        auto built =
            buildExportArchive(bench.manifest, descriptor, bench.runtime(), bench.parent, ExportCancellation());
        ASSERT_FALSE(built);
        EXPECT_TRUE(isError(built.error(), OptionalPackExportError::changedAsset));
        EXPECT_TRUE(bench.workspaces().isEmpty());
    }
    {
        SCOPED_TRACE("source root through a link");
        ExportBench bench;
        // The link leads to the very files that export without trouble elsewhere, so the refusal
        // is about the way in and not the content.
        ASSERT_TRUE(QFile::link(bench.runtime(), bench.pack.temporary.path() + "/linked"));
        auto built = buildExportArchive(bench.manifest, descriptor, bench.pack.temporary.path() + "/linked",
                                        bench.parent, ExportCancellation());
        ASSERT_FALSE(built);
        EXPECT_TRUE(isError(built.error(), OptionalPackExportError::unsafeFile));
    }
    {
        SCOPED_TRACE("cancelled during the archive step");
        // The model is 25165824 bytes so that writing the archive lasts long enough for a poll
        // every millisecond to catch it unfinished.
        ExportBench bench({{"Models/model.onnx", 24 * 1048576}, {"Notices/LICENSE.txt", 40}});
        const ExportCancellation cancellation;
        std::atomic<bool> stop = false;
        // The workspace name is not known beforehand, so the thread searches the parent for the
        // archive's fixed name. Cancelling at that moment hits the build after the copies, while
        // it writes the ZIP.
        std::thread watcher([&] {
            // Cancels once the archive has appeared in a workspace.
            while (!stop) {
                for (const QString& workspace : bench.workspaces()) {
                    if (QFileInfo::exists(bench.parent + "/" + workspace + "/Lumavoce-lumavoce.voice.test-1.0.zip")) {
                        cancellation.cancel();
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        auto built = buildExportArchive(bench.manifest, descriptor, bench.runtime(), bench.parent, cancellation);
        // Ends the watcher even if it never saw the archive. The join has to come before the
        // assertions, because a failed ASSERT returns from the test, and destroying a thread that
        // is still joinable terminates the program.
        stop = true;
        watcher.join();
        ASSERT_FALSE(built);
        EXPECT_TRUE(std::holds_alternative<CancellationError>(built.error()));
        EXPECT_TRUE(bench.workspaces().isEmpty());
    }
}

} // namespace
