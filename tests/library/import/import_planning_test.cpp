/*
 * Exercises the step from an extracted document to a stored reading plan, and the clean-up when an
 * import fails. The planning tests pass a counting detector into the plan builder to see when
 * language detection runs. The cache tests share a fixture with two places on disk: the temporary
 * folder itself, which receives the plan, and its Documents subfolder, which receives the book
 * copy. Each cache test makes a copy, writes the plan or has that write fail, then looks at the
 * files that remain.
 */
#include "library/import/import_planning.h"

#include "support/bounded_wait.h"
#include "planning/model/reading_plan_json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace lumavoce {
namespace {

// One id gives two spellings on disk: the plan and layout names use upper-case digits, the book
// copy lower-case ones. The tests spell both out in full, so a change of case on either side shows
// up.
const QUuid bookID = QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));

ExtractedDocument documentWith(
    std::optional<DocumentLanguageMetadata> metadata,
    const QString& text = QStringLiteral("The ferry left at six. Ilse counted the passengers."))
{
    SourcePage page;
    page.documentID = bookID;
    page.canonicalText = text;
    // The range has to cover the whole text in UTF-16 units, which is what QString::size() counts.
    page.globalUTF16Range = SourceRange{0, page.canonicalText.size()};
    ExtractedDocument document;
    document.document.id = bookID;
    document.document.displayName = QStringLiteral("Ferry");
    document.document.localURL = QUrl::fromLocalFile(QStringLiteral("/x/0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.epub"));
    document.pages = {page};
    document.canonicalText = page.canonicalText;
    document.languageMetadata = std::move(metadata);
    return document;
}

TEST(ImportPlanning, DetectsLanguagesOnlyWithoutExtractedMetadata)
{
    int calls = 0;
    QString seen;
    // Captured by reference, so the tags assigned further down change what the same spy returns on
    // its next call.
    DocumentLanguageMetadata answer;
    const DocumentLanguageDetector spy = [&](const QString& text) {
        ++calls;
        seen = text;
        return answer;
    };
    const DocumentLanguageMetadata declared{{DocumentLanguageTag{QStringLiteral("en-GB")}}, true};
    // Metadata that came with the document wins: the detector must not run at all, and the plan
    // carries the declared value over unchanged.
    const auto kept = buildReadingPlanForImport(documentWith(declared), spy);
    ASSERT_TRUE(kept) << kept.error().message().toStdString();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(kept->languageMetadata, declared);
    EXPECT_EQ(kept->documentID, bookID);

    // Without metadata the detector runs once and is handed the full canonical text, not an
    // excerpt.
    const auto undecided = buildReadingPlanForImport(documentWith(std::nullopt), spy);
    ASSERT_TRUE(undecided);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, documentWith(std::nullopt).canonicalText);
    // An answer without a tag is kept as such, so the book asks for a choice of language instead
    // of being read as English.
    EXPECT_EQ(undecided->languageMetadata, std::optional(DocumentLanguageMetadata{}));

    answer.tags = {DocumentLanguageTag{QStringLiteral("fr")}};
    const auto detected = buildReadingPlanForImport(documentWith(std::nullopt), spy);
    ASSERT_TRUE(detected);
    EXPECT_EQ(detected->languageMetadata, answer);

    // Pins the exact planning configuration, so changing one of these values means changing this
    // line as well.
    EXPECT_EQ(importPlanningConfiguration(), (ReadingPlanner::Configuration{2, 0.75, 480, std::nullopt}));
}

TEST(ImportPlanning, OnlyATextWithoutLettersStaysWithoutLanguageMetadata)
{
    int calls = 0;
    const DocumentLanguageDetector spy = [&](const QString&) {
        ++calls;
        return DocumentLanguageMetadata{};
    };
    struct Case {
        const char* name;
        QString text;
        bool detected;
    };
    // The detector is asked as soon as the text holds one letter. A lone combining accent counts,
    // while digits, dashes, brackets and stops do not.
    const Case cases[] = {
        {"digits and marks only", QStringLiteral("12 \u2014 34 (5) * 6."), false},
        {"a single letter among digits", QStringLiteral("12 \u2014 34 a"), true},
        {"a combining mark is a letter", QStringLiteral("1 \u0301 2"), true},
    };
    for (const Case& c : cases) {
        // The counter is shared by all the cases, so it starts again at zero for each.
        calls = 0;
        ExtractedDocument document = documentWith(std::nullopt, c.text);
        completeLanguageMetadata(document, spy);
        EXPECT_EQ(calls, c.detected ? 1 : 0) << c.name;
        // The spy returns metadata without tags, yet the optional must hold a value once it was
        // asked. Empty metadata and no metadata are different states.
        EXPECT_EQ(document.languageMetadata.has_value(), c.detected) << c.name;
    }
}

// Fails every backup mark with EIO and names the full path, which lets a test reach the state
// where the plan is written but not yet marked.
class FailingBackup : public BackupExclusion {
public:
    Status<SafeFileError> exclude(const SafeDirectory& folder, const QString& name) const override
    {
        return fail(SafeFileError{SafeFileError::Kind::ioFailure, folder.path() + u'/' + name, EIO});
    }
};

// The importer's initializer calls documents(), which reads m_data, so m_data must stay declared
// before m_importer.
class PlanCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = SafeDirectory::openRoot(m_data.path());
        ASSERT_TRUE(opened);
        m_folder = std::move(*opened);
        auto plan = buildReadingPlanForImport(documentWith(std::nullopt));
        ASSERT_TRUE(plan);
        m_plan = *plan;
    }

    QString planPath() const
    {
        return m_data.filePath(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.reading.json"));
    }
    QString documents() const { return m_data.filePath(QStringLiteral("Documents")); }

    ManagedDocument importCopy()
    {
        // This folder is deleted when the function returns, so the original file is gone by then
        // and the tests work with the importer's copy alone.
        QTemporaryDir sources;
        QFile source(sources.filePath(QStringLiteral("Ferry.epub")));
        EXPECT_TRUE(source.open(QIODevice::WriteOnly));
        // An EPUB is a ZIP archive, and these four leading bytes are the ZIP local header
        // signature.
        source.write("PK\x03\x04 ferry");
        source.close();
        auto imported =
            m_importer.importNow({QUrl::fromLocalFile(source.fileName()), bookID, std::nullopt, std::nullopt});
        EXPECT_TRUE(imported);
        // ASSERT cannot be used in a function that returns a value, so a failed import is recorded
        // and an empty document is handed back.
        return imported ? *imported : ManagedDocument{};
    }

    QTemporaryDir m_data;
    SafeDirectory m_folder;
    ReadingPlan m_plan;
    DocumentImporter m_importer{documents(), 104857600};
};

TEST_F(PlanCache, OneBookTwoNamesAndAStaleCacheIsReplaced)
{
    // Something that is not a plan already sits under the plan's name, so the write below has to
    // replace a file and not just create one.
    QFile stale(planPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    const ManagedDocument copy = importCopy();
    EXPECT_EQ(QFileInfo(copy.localURL.toLocalFile()).fileName(),
              QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.epub"));
    ASSERT_TRUE(writeImportPlanCache(m_folder, m_plan));
    // The plan belongs in the data folder and must not land next to the book copy.
    EXPECT_FALSE(QFileInfo::exists(documents() + QStringLiteral("/0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.reading.json")));
    const auto reread = readReadingPlanCache(m_folder, bookID);
    ASSERT_TRUE(reread) << reread.error().message().toStdString();
    EXPECT_EQ(*reread, m_plan);
}

TEST_F(PlanCache, AFailedBackupMarkIsCleanedUpWithTheCopy)
{
    const ManagedDocument copy = importCopy();
    // The mark comes after the write, so its failure leaves a complete plan file behind. That is
    // why the caller has to run the clean-up.
    const auto written = writeImportPlanCache(m_folder, m_plan, FailingBackup());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, ImportPlanCacheError::Kind::backupMark);
    EXPECT_TRUE(QFileInfo::exists(planPath()));
    // The page layout kept beside the plan goes too.
    const QString layoutPath = m_data.filePath(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.layout.json"));
    QFile layout(layoutPath);
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.close();

    const auto cleaned = testing::waitBounded(removeFailedImportFiles(m_importer, m_folder, copy));
    // The first check is that a result arrived within the bounded wait, the second that the result
    // is true.
    ASSERT_TRUE(cleaned);
    EXPECT_TRUE(*cleaned);
    EXPECT_FALSE(QFileInfo::exists(planPath()));
    EXPECT_FALSE(QFileInfo::exists(layoutPath));
    EXPECT_FALSE(QFileInfo::exists(copy.localURL.toLocalFile()));
    // Nothing left to remove is success too.
    EXPECT_EQ(testing::waitBounded(removeFailedImportFiles(m_importer, m_folder, copy)), std::optional<bool>(true));
}

TEST_F(PlanCache, ACopyThatCannotBeRemovedIsReportedButThePlanStillGoes)
{
    const ManagedDocument copy = importCopy();
    ASSERT_TRUE(writeImportPlanCache(m_folder, m_plan));
    // Putting a folder where the copy was makes its removal fail without touching permissions.
    ASSERT_TRUE(QFile::remove(copy.localURL.toLocalFile()));
    ASSERT_TRUE(QDir().mkpath(copy.localURL.toLocalFile()));
    // The two removals do not depend on each other: the result is false because of the copy, yet
    // the plan is gone.
    EXPECT_EQ(testing::waitBounded(removeFailedImportFiles(m_importer, m_folder, copy)), std::optional<bool>(false));
    EXPECT_FALSE(QFileInfo::exists(planPath()));
    EXPECT_TRUE(QFileInfo(copy.localURL.toLocalFile()).isDir());

    // A folder under the plan's name is not deleted either.
    ASSERT_TRUE(QDir().rmdir(copy.localURL.toLocalFile()));
    // The folder in the copy's place was removed first, so this time only the plan's path can
    // cause the false result.
    ASSERT_TRUE(QDir().mkpath(planPath()));
    EXPECT_EQ(testing::waitBounded(removeFailedImportFiles(m_importer, m_folder, copy)), std::optional<bool>(false));
    EXPECT_TRUE(QFileInfo(planPath()).isDir());
}

} // namespace
} // namespace lumavoce
