/*
 * Exercises the checks between installed voice files and the code that uses them: reading a pinned
 * file, accepting a folder location, judging a model's output shape, levelling audio and
 * recognising numeric text. The file tests share a fixture that writes one good file and keeps its
 * size and digest, then change one circumstance at a time. The remaining tests need no files and
 * call the functions directly on tables of values.
 */
#include "speech/inference/installed_files.h"
#include "speech/inference/model_output.h"
#include "speech/inference/numeric_text.h"

#include "foundation/digest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace lumavoce {
namespace {

class InstalledFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The temporary folder may itself lie under a linked path: work below its real path, as
        // callers do below the data root canonicalised at start-up.
        m_root = QDir(m_dir.path()).canonicalPath();
        ASSERT_TRUE(QDir(m_root).mkpath("pack/Models"));
        m_folder = m_root + "/pack/Models";
        m_bytes = QByteArray("voice model bytes");
        // Taken from the bytes in memory, so the pin does not depend on what was written to disk.
        m_digest = hexDigest(sha256(m_bytes));
        write("voice.onnx", m_bytes);
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_folder + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // An empty folder argument stands for the fixture's own folder. The token is new for each
    // call, so cancellation cannot be the cause of a failure here.
    Result<QByteArray, InstalledAssetFailure> verify(const QString& name, qint64 bytes, const QString& digest,
                                                     const QUrl& folder = {})
    {
        return verifyInstalledAsset(name, folder.isEmpty() ? QUrl::fromLocalFile(m_folder) : folder, bytes, digest,
                                    CancellationToken());
    }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_folder;
    QByteArray m_bytes;
    QString m_digest;
};

// The two refusals the tables expect: unsafe when the file, its name or its size is not
// acceptable, invalid when the bytes were read but their digest does not match.
const InstalledAssetFailure unsafe{OptionalSpeechError::unsafeAsset};
const InstalledAssetFailure invalid{OptionalSpeechError::invalidAsset};

TEST_F(InstalledFiles, PlainPinnedFileGivesExactlyItsBytes)
{
    const auto read = verify("voice.onnx", m_bytes.size(), m_digest);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, m_bytes);
}

TEST_F(InstalledFiles, RefusesWhatIsNotThePinnedPlainFile)
{
    // Both names now share one inode with a link count of 2, so even the original name has to be
    // refused.
    ASSERT_EQ(::link(QFile::encodeName(m_folder + "/voice.onnx"), QFile::encodeName(m_folder + "/second.onnx")), 0);
    ASSERT_TRUE(QFile::link(m_folder + "/voice.onnx", m_folder + "/linked.onnx"));
    // Also 17 bytes long, like the good file. The size check passes and the digest has to decide.
    write("other.onnx", "different bytes!!");
    struct Case {
        const char* name;
        QString file;
        qint64 bytes;
        QString digest;
        InstalledAssetFailure expected;
    };
    // The upper-case row gives the file's own digest, so it fails by letter case alone: digests
    // are compared as lower-case text.
    const Case cases[] = {
        {"second hard link", "voice.onnx", m_bytes.size(), m_digest, unsafe},
        {"symbolic link", "linked.onnx", m_bytes.size(), m_digest, unsafe},
        {"size differs from the pin", "other.onnx", m_bytes.size() + 1, m_digest, unsafe},
        {"digest differs", "other.onnx", m_bytes.size(), m_digest, invalid},
        {"upper-case digest", "other.onnx", m_bytes.size(), hexDigest(sha256("different bytes!!")).toUpper(), invalid},
        {"missing file", "absent.onnx", m_bytes.size(), m_digest, unsafe},
        {"zero bytes pinned", "absent.onnx", 0, m_digest, unsafe},
        {"over 512 MiB pinned", "absent.onnx", maximumInstalledAssetBytes + 1, m_digest, unsafe},
        {"name with a slash", "../Models/voice.onnx", m_bytes.size(), m_digest, unsafe},
        {"dot dot", "..", m_bytes.size(), m_digest, unsafe},
        {"empty name", "", m_bytes.size(), m_digest, unsafe},
    };
    for (const Case& c : cases) {
        const auto read = verify(c.file, c.bytes, c.digest);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error(), c.expected) << c.name;
    }
    // The same bytes under a single link are accepted; the hard link is what made it unsafe.
    ASSERT_TRUE(QFile::remove(m_folder + "/second.onnx"));
    EXPECT_TRUE(verify("voice.onnx", m_bytes.size(), m_digest));
    // A NUL would cut the name short, to the name of that good file.
    const auto cutShort = verify(QStringLiteral("voice.onnx") + QChar(0) + u'x', m_bytes.size(), m_digest);
    ASSERT_FALSE(cutShort);
    EXPECT_EQ(cutShort.error(), unsafe);
}

TEST_F(InstalledFiles, CancelledCallerGetsTheCancellationError)
{
    CancellationToken token;
    token.cancel();
    // Name, size and digest are right, so the cancelled token is the one reason to fail. It must
    // come back as its own error type, not as an unsafe or invalid asset.
    const auto read =
        verifyInstalledAsset("voice.onnx", QUrl::fromLocalFile(m_folder), m_bytes.size(), m_digest, token);
    ASSERT_FALSE(read);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(read.error()));
}

TEST_F(InstalledFiles, LocationsMustBeCanonicalLocalFolders)
{
    ASSERT_TRUE(QFile::link(m_root + "/pack", m_root + "/alias"));
    // The target is never created. A check that merely asks whether the path exists would take
    // such a link for a missing file.
    ASSERT_TRUE(QFile::link(m_root + "/nowhere", m_root + "/dangling"));
    const QUrl good = QUrl::fromLocalFile(m_folder);
    QUrl withQuery = good;
    withQuery.setQuery("x=1");
    QUrl withFragment = good;
    withFragment.setFragment("top");
    // Several rows lead to the real Models folder by another spelling. They are refused for their
    // form, although opening them would work.
    const std::pair<const char*, QUrl> refused[] = {
        {"query", withQuery},
        {"fragment", withFragment},
        {"encoded NUL", QUrl(good.toString(QUrl::FullyEncoded) + "%00")},
        {"dot dot", QUrl::fromLocalFile(m_root + "/pack/Models/../Models")},
        {"dot", QUrl::fromLocalFile(m_root + "/pack/./Models")},
        {"double slash", QUrl::fromLocalFile(m_root + "/pack//Models")},
        {"symbolic link on the way", QUrl::fromLocalFile(m_root + "/alias/Models")},
        {"link leading nowhere", QUrl::fromLocalFile(m_root + "/dangling")},
        {"link leading nowhere on the way", QUrl::fromLocalFile(m_root + "/dangling/Models")},
        {"another scheme", QUrl("https://example.com" + m_folder)},
        {"relative", QUrl("pack/Models")},
    };
    // Both functions must refuse each location; the bridge's folder check may not be looser than
    // the general one.
    for (const auto& [name, location] : refused) {
        EXPECT_EQ(validatedInstalledFileURL(location).hasValue(), false) << name;
        EXPECT_FALSE(canonicalBridgePath(location)) << name;
    }
    EXPECT_EQ(validatedInstalledFileURL(good), good);
    EXPECT_EQ(canonicalBridgePath(good), m_folder);
    // A file is a safe location but not a folder for the bridge.
    EXPECT_TRUE(validatedInstalledFileURL(QUrl::fromLocalFile(m_folder + "/voice.onnx")));
    EXPECT_FALSE(canonicalBridgePath(QUrl::fromLocalFile(m_folder + "/voice.onnx")));
    // A file read through a linked folder is refused although it is the same file.
    const auto viaAlias = verify("voice.onnx", m_bytes.size(), m_digest, QUrl::fromLocalFile(m_root + "/alias/Models"));
    ASSERT_FALSE(viaAlias);
    EXPECT_EQ(viaAlias.error(), unsafe);
}

TEST(PiperOutput, ShapeAndRateChecks)
{
    struct Case {
        std::vector<std::int64_t> shape;
        qint64 rate;
        qsizetype expected; // 0: refused
    };
    // The shape has to be exactly 1, 1, 1, n. At 16000 Hz the longest accepted output is 120 s, or
    // 1,920,000 samples, and one more is refused. The rates 24000 and 44100 are refused even with
    // a good shape.
    const Case cases[] = {
        {{1, 1, 1, 5}, 22050, 5},
        {{1, 1, 1, 120 * 16000}, 16000, 120 * 16000},
        {{1, 1, 1, 120 * 16000 + 1}, 16000, 0},
        {{1, 1, 1, 0}, 22050, 0},
        {{1, 1, 5}, 22050, 0},
        {{1, 5}, 22050, 0},
        {{2, 1, 1, 5}, 22050, 0},
        {{1, 1, 1, 5}, 24000, 0},
        {{1, 1, 1, 5}, 44100, 0},
    };
    for (const Case& c : cases) {
        const auto count = checkPiperOutputTensor(c.shape, c.rate);
        // Reading a refusal as 0 is unambiguous, since an output of 0 samples is itself refused.
        EXPECT_EQ(count.hasValue() ? *count : 0, c.expected) << c.shape.size() << " dims at " << c.rate;
        if (!count) {
            EXPECT_EQ(count.error(), OptionalSpeechError::invalidAudio);
        }
    }
}

TEST(AudioLevel, GainIsTheSmallerOfPeakAndRmsTargets)
{
    // With one non-zero sample the RMS is the peak divided by the root of the length: 0.5 over 100
    // samples gives 0.5 / 10 = 0.05. The peak target then allows 0.95 / 0.5 = 1.9 and the RMS
    // target 0.075 / 0.05 = 1.5, so 1.5 wins.
    const auto spike = [](float peak, qsizetype silentAfter) {
        QList<float> samples(silentAfter + 1, 0.0f);
        samples[0] = peak;
        return samples;
    };
    // Peak 0.5, RMS 0.05; peak 0.95, RMS 0.01; peak 1.9, RMS just above 0.075.
    EXPECT_FLOAT_EQ(*audioLevelGain(spike(0.5f, 99)), 1.5f);
    // 9025 samples have the root 95, so the RMS is 0.01 and would allow 7.5. The peak is already
    // at 0.95 and holds the gain at 1.
    EXPECT_FLOAT_EQ(*audioLevelGain(spike(0.95f, 9024)), 1.0f);
    // The peak asks for 0.95 / 1.9 = 0.5, the RMS for just under 1. Gain can therefore also turn
    // audio down.
    EXPECT_FLOAT_EQ(*audioLevelGain(spike(1.9f, 640)), 0.5f);
    // Silence has no level to scale from, so there is no gain rather than an infinite one. Empty
    // and non-finite input are answered the same way.
    EXPECT_EQ(audioLevelGain(QList<float>(10, 0.0f)), std::nullopt);
    EXPECT_EQ(audioLevelGain({}), std::nullopt);
    EXPECT_EQ(audioLevelGain({0.1f, std::numeric_limits<float>::infinity()}), std::nullopt);

    QList<float> samples = spike(0.5f, 99);
    // The gain is applied in place: 0.5 * 1.5 = 0.75.
    ASSERT_TRUE(applyGain(samples, 1.5f, CancellationToken()));
    EXPECT_FLOAT_EQ(samples[0], 0.75f);
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(applyGain(samples, 2.0f, cancelled));
}

TEST(NumericText, EveryCharacterMustBeANumber)
{
    // The accepted rows cover decimal digits of two scripts, a fraction and a Roman numeral, so
    // true does not mean the text can be parsed as an integer. Empty text also passes, having no
    // character that fails.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"", true},     {u"2024", true}, {u"\u00bd", true}, {u"\u0663\u0664", true}, {u"\u2163", true},
        {u"12a", false}, {u"3.5", false}, {u"1 2", false},   {u"x", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(isAllNumberCharacters(QString::fromUtf16(text)), expected) << QString::fromUtf16(text).toStdString();
}

} // namespace
} // namespace lumavoce
