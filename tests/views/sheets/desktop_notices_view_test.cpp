/*
 * Drives the notices sheet against real files in a temporary folder, with loads finishing away
 * from the test's own thread. The fixture writes the notice texts, builds a pack definition whose
 * recorded sizes and digests match them, and opens sheets on one shared window. A test then waits
 * for the load to end and reads back the documents, the failure text or the source links. Two
 * tests swap in a loader held on a semaphore, so that a group switch or Escape happens while a
 * read is certainly in progress.
 */
#include "views/sheets/desktop_notices_view.h"

#include "support/speech/definition_fixture.h"

#include "foundation/digest.h"
#include "views/toolkit/url_opener.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QPushButton>

#include <atomic>

namespace lumavoce {
namespace {

using namespace DesktopBundledNotices;

// A resources folder holding every bundled notice and one pack's notices.
class NoticesSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Symbolic links in the temporary path are resolved here, so the root given to the loader
        // is the real folder. The folder must exist for this, since canonicalFilePath returns an
        // empty string for a missing path.
        ASSERT_TRUE(m_dir.isValid());
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
        for (const Group group : allGroups)
            for (const NoticeEntry& entry : entries(group))
                write(entry.id(), (QStringLiteral("Text of ") + entry.name).toUtf8());
        // The fixture definition's own notice assets are dropped because no files back them in
        // this folder. The single notice added next has both a file and a matching asset entry, so
        // m_pack loads unless a test alters it.
        m_pack = testing::definitionFor(SelectedLanguagePack::catalog().first().id);
        m_pack.manifest.assets.removeIf(
            [](const ModelPackAsset& asset) { return asset.relativePath.startsWith(u"Notices/"); });
        addPackNotice(m_pack, QStringLiteral("Notices/LICENSE.txt"), "Pack licence");
        m_window.resize(900, 760);
        m_window.show();
    }

    // Creates missing parent folders and truncates an existing file, so a test can call it again
    // to replace a notice. A failed assertion returns from this helper only; the calling test
    // carries on.
    void write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = m_root + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Writes the file and records its true size and SHA-256 in the definition passed in, so the
    // two agree. To provoke a mismatch, a test must change the file afterwards with write().
    void addPackNotice(OptionalLanguagePackDefinition& definition, const QString& relative, const QByteArray& bytes)
    {
        write(definition.resourceFolder + u'/' + relative, bytes);
        definition.manifest.assets.append(
            testing::asset(relative, bytes.size(), QString::fromLatin1(sha256(bytes).toHex())));
    }

    // An empty loader selects the real one over m_root. Files must be in their final state before
    // this call, as the load may begin at once. The sheet has m_window as parent but belongs to
    // the returned pointer, which must go before the window does; a local in a test body satisfies
    // that.
    std::unique_ptr<DesktopNoticesView> open(const std::optional<OptionalLanguagePackDefinition>& definition,
                                             NoticesLoader loader = {})
    {
        auto sheet = std::make_unique<DesktopNoticesView>(
            definition, loader ? std::move(loader) : bundledNoticesLoader(m_root), m_opener, &m_window);
        sheet->open();
        return sheet;
    }

    // Runs the event loop while waiting, so a result posted from another thread can be delivered.
    // True means only that loading ended, whether in documents or in failure; false means five
    // seconds passed.
    static bool loaded(const DesktopNoticesView& sheet)
    {
        return QTest::qWaitFor([&] { return !sheet.isLoading(); }, 5000);
    }

    QTemporaryDir m_dir;
    QString m_root;
    OptionalLanguagePackDefinition m_pack;
    RecordingUrlOpener m_opener;
    QWidget m_window;
};

TEST_F(NoticesSheet, ApplicationNoticesOpenOnTheFirstGroupInOrderAndShowTextVerbatim)
{
    // Holds HTML tags, an entity, Markdown marks, a newline and a tab. A viewer that interpreted
    // any markup would lose characters, and the containment check on the plain text below would
    // fail.
    const QByteArray marked("<b>bold</b> *x* &amp; _y_\n\tindented");
    write(entries(Group::neuralEnglish).at(1).id(), marked);
    auto sheet = open(std::nullopt);
    EXPECT_EQ(sheet->size(), QSize(710, 610));
    ASSERT_NE(sheet->groupPicker(), nullptr);
    EXPECT_EQ(sheet->languageLine(), nullptr);
    EXPECT_EQ(sheet->sourcesButton(), nullptr);
    EXPECT_EQ(sheet->groupPicker()->currentText(), QStringLiteral("Bundled third-party notices"));
    ASSERT_EQ(sheet->groupPicker()->count(), 3);
    EXPECT_EQ(sheet->groupPicker()->itemText(1), QStringLiteral("Optional speech runtime notices"));
    EXPECT_EQ(sheet->groupPicker()->itemText(2), QStringLiteral("Pronunciation component notices"));
    ASSERT_TRUE(loaded(*sheet));

    QStringList titles;
    for (const DesktopNoticeDocument& document : sheet->documents())
        titles << document.title;
    EXPECT_EQ(titles,
              (QStringList{"Desktop-Attributions", "English-Neural-Attributions", "Apache-2.0-Kokoro",
                           "Apache-2.0-Misaki", entries(Group::neuralEnglish).at(4).name, "ONNXRuntime-MIT",
                           "ONNXRuntime-ThirdPartyNotices", "CC-BY-3.0", "SIWIS-CC-BY-4.0"}));
    EXPECT_EQ(sheet->content()->currentWidget(), sheet->viewer());
    const QString shown = sheet->viewer()->toPlainText();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(marked))) << shown.toStdString();
    // Each notice is laid out as its title on one line, its text, then a blank line before the
    // next title.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Desktop-Attributions\nText of Desktop-Attributions\n\n")));
    EXPECT_TRUE(sheet->viewer()->isReadOnly());
}

TEST_F(NoticesSheet, AGroupSwitchDuringALoadNeverShowsTheOldLoad)
{
    // The first load signals entered and then blocks on latch, which pins it in progress without
    // relying on timing. The counter is atomic because loader threads increment it while the test
    // thread reads it.
    QSemaphore entered;
    QSemaphore latch;
    std::atomic<int> reads{0};
    const NoticesLoader bundled = bundledNoticesLoader(m_root);
    auto sheet = open(std::nullopt, [&, bundled](const NoticesRequest& request, const CancellationToken& token) {
        ++reads;
        if (request.group == Group::neuralEnglish) {
            entered.release();
            latch.acquire();
        }
        return bundled(request, token);
    });
    ASSERT_TRUE(entered.tryAcquire(1, 5000));
    EXPECT_TRUE(sheet->isLoading());
    sheet->groupPicker()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
    // the signal is sent by hand to imitate one.
    Q_EMIT sheet->groupPicker()->activated(1);
    EXPECT_EQ(sheet->group(), Group::optionalRuntimes);
    // The second group skips the latch, so its load can finish while the first is still held. This
    // needs the two loads to run side by side.
    ASSERT_TRUE(loaded(*sheet));
    ASSERT_EQ(sheet->documents().size(), 6);
    EXPECT_EQ(sheet->documents().first().title, QStringLiteral("Japanese-NOTICES"));

    // The spy starts once the new group is complete, so a change it counts after the latch opens
    // could come only from the old load. The short wait gives that late result time to arrive.
    QSignalSpy changes(sheet.get(), &DesktopNoticesView::stateChanged);
    latch.release();
    QTest::qWait(100);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(sheet->documents().first().title, QStringLiteral("Japanese-NOTICES"));
    EXPECT_EQ(reads.load(), 2);
}

TEST_F(NoticesSheet, EveryFailedReadShowsTheOneFailureText)
{
    struct Case {
        const char* name;
        std::function<std::optional<OptionalLanguagePackDefinition>()> prepare;
    };
    // Preparations run one at a time inside the loop, because some alter files on disk and those
    // changes persist. The digest case stays last: it spoils LICENSE.txt, which the over-limit
    // case also lists, and would otherwise give that case a second reason to fail.
    const QList<Case> cases{
        {"missing bundled file",
         [&]() -> std::optional<OptionalLanguagePackDefinition> {
             QFile::remove(m_root + u'/' + entries(Group::neuralEnglish).at(3).id());
             return std::nullopt;
         }},
        {"pack without notices",
         [&]() -> std::optional<OptionalLanguagePackDefinition> {
             OptionalLanguagePackDefinition definition = m_pack;
             definition.manifest.assets.removeIf(
                 [](const ModelPackAsset& asset) { return asset.relativePath.startsWith(u"Notices/"); });
             return definition;
         }},
        {"notice over the limit",
         [&]() -> std::optional<OptionalLanguagePackDefinition> {
             OptionalLanguagePackDefinition definition = m_pack;
             // One byte past the limit, with a correct size and digest recorded, so the limit is
             // the only rule broken.
             addPackNotice(definition, QStringLiteral("Notices/Big.txt"), QByteArray(maximumNoticeBytes + 1, 'a'));
             return definition;
         }},
        {"digest mismatch",
         [&]() -> std::optional<OptionalLanguagePackDefinition> {
             // The replacement is 12 bytes long, like "Pack licence", so the size still matches
             // and only the digest can reveal the change.
             write(m_pack.resourceFolder + QStringLiteral("/Notices/LICENSE.txt"), "Pack licencf");
             return m_pack;
         }},
    };
    for (const Case& entry : cases) {
        auto sheet = open(entry.prepare());
        ASSERT_TRUE(loaded(*sheet)) << entry.name;
        EXPECT_EQ(sheet->failure(), DesktopNoticesView::failureText()) << entry.name;
        EXPECT_TRUE(sheet->documents().isEmpty()) << entry.name;
        EXPECT_EQ(sheet->content()->currentWidget(), sheet->failureLabel()) << entry.name;
        EXPECT_EQ(sheet->failureLabel()->text(),
                  QStringLiteral("The bundled notices could not be opened. No network request was made."));
    }
}

TEST_F(NoticesSheet, APackShowsItsLanguageAndSourcesAndAFailingDefinitionOpensNothing)
{
    const QString languageName = SelectedLanguagePack::catalog().first().languageName;
    {
        auto sheet = open(m_pack);
        EXPECT_EQ(sheet->groupPicker(), nullptr);
        ASSERT_NE(sheet->languageLine(), nullptr);
        EXPECT_EQ(sheet->languageLine()->text(), languageName);
        ASSERT_TRUE(loaded(*sheet));
        ASSERT_EQ(sheet->documents().size(), 1);
        // The title is the file name without its folder or extension: "Notices/LICENSE.txt"
        // becomes "LICENSE".
        EXPECT_EQ(sheet->documents().first().title, QStringLiteral("LICENSE"));
        ASSERT_EQ(sheet->sourceLinks().size(), 1);
        EXPECT_EQ(sheet->sourceLinks().first()->text(), QStringLiteral("Voice · Apache-2.0"));
        EXPECT_TRUE(sheet->sourceLinks().first()->isEnabled());
        sheet->sourceLinks().first()->trigger();
        EXPECT_EQ(m_opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/l"))});
    }
    // The opener is shared by every sheet in the test, so the address recorded above must be
    // cleared before checking that nothing opens.
    m_opener.opened.clear();
    {
        OptionalLanguagePackDefinition failing = m_pack;
        // With an id absent from the catalogue there is no language name to look up, and the sheet
        // falls back to the language code. The added licence gives two links, showing that all are
        // disabled and not just the first.
        failing.manifest.id = QStringLiteral("NotInTheCatalogue");
        failing.languageCode = QStringLiteral("xx-YY");
        failing.manifest.licenses.append(
            {QStringLiteral("Lexicon"), QStringLiteral("MIT"), QUrl(QStringLiteral("https://example.org/m")), false});
        ASSERT_FALSE(failing.validate().hasValue());
        auto sheet = open(failing);
        EXPECT_EQ(sheet->languageLine()->text(), QStringLiteral("xx-YY"));
        ASSERT_EQ(sheet->sourceLinks().size(), 2);
        for (QAction* link : sheet->sourceLinks()) {
            EXPECT_FALSE(link->isEnabled());
            link->trigger();
        }
        EXPECT_TRUE(m_opener.opened.isEmpty());
        ASSERT_TRUE(loaded(*sheet));
        EXPECT_EQ(sheet->failure(), DesktopNoticesView::failureText());
    }
    {
        OptionalLanguagePackDefinition unlicensed = m_pack;
        unlicensed.manifest.licenses.clear();
        auto sheet = open(unlicensed);
        // A pack without licences keeps its sources button, with an empty list behind it.
        // isVisible is true only if the parent window is shown too, which SetUp takes care of.
        EXPECT_TRUE(sheet->sourcesButton()->isVisible());
        EXPECT_TRUE(sheet->sourceLinks().isEmpty());
    }
}

TEST_F(NoticesSheet, EscapeCancelsTheLoadAndNothingChangesAfter)
{
    QSemaphore entered;
    QSemaphore latch;
    std::atomic<bool> sawCancel{false};
    const NoticesLoader bundled = bundledNoticesLoader(m_root);
    auto sheet = open(std::nullopt, [&, bundled](const NoticesRequest& request, const CancellationToken& token) {
        entered.release();
        latch.acquire();
        // Sampled after the latch opens, and so after Escape was pressed. The real loader then
        // runs with the cancelled token, which exercises its own handling as well.
        sawCancel = token.isCancelled();
        return bundled(request, token);
    });
    ASSERT_TRUE(entered.tryAcquire(1, 5000));
    QSignalSpy changes(sheet.get(), &DesktopNoticesView::stateChanged);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    latch.release();
    QTest::qWait(100);
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(sheet->documents().isEmpty());
    // A cancelled load is not reported as a failure: the sheet ends with neither documents nor
    // failure text.
    EXPECT_FALSE(sheet->failure().has_value());
}

} // namespace
} // namespace lumavoce
