#include "support/private_dbus.h"
#include "support/views/fake_pack_row_source.h"
#include "views/packs/desktop_language_pack_row.h"
#include "views/packs/file_manager_reveal.h"
#include "views/packs/reusable_copy.h"
#include "views/toolkit/busy_spinner.h"
#include "views/toolkit/url_opener.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace lumavoce {
namespace {

using testing::FakePackRowSource;

const QString exportFailedText =
    QStringLiteral("The reusable copy could not be prepared. Check available storage and try again.");

class PackRow : public ::testing::Test {
protected:
    void make(bool catalogued = true)
    {
        source = std::make_unique<FakePackRowSource>(catalogued);
        DesktopLanguagePackRow::Services services;
        services.opener = &opener;
        services.bus = QDBusConnection(QStringLiteral("no-such-bus"));
        services.chooseSaveLocation = [this](QWidget*, const QString&) { return saveTo; };
        services.showNotices = [this] { ++noticesShown; };
        row = std::make_unique<DesktopLanguagePackRow>(*source, services);
        row->resize(520, 120);
    }
    void TearDown() override
    {
        row.reset();
        source.reset();
        QTest::qWait(0);
    }
    // Answers the refresh the row started on coming on screen.
    void show()
    {
        row->show();
        ASSERT_FALSE(source->refreshes.empty());
        source->refreshes.back()->answer(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return source->log.endsWith(QStringLiteral("installation changed")); }));
    }
    QString header() const
    {
        switch (row->statusControl()->currentIndex()) {
        case 0:
            return QStringLiteral("spinner+Cancel");
        case 1:
            return row->removeButton()->isEnabled() ? QStringLiteral("Installed+Remove")
                                                    : QStringLiteral("Installed+Remove(off)");
        default:
            return QStringLiteral("Install");
        }
    }
    // What shows below the header.
    QString below() const
    {
        QStringList lines;
        if (row->progressBar()->isVisibleTo(row.get()))
            lines << QStringLiteral("progress %1").arg(row->progressBar()->value());
        if (row->preparingLine()->isVisibleTo(row.get()))
            lines << QStringLiteral("preparing");
        if (row->failureLabel()->isVisibleTo(row.get()))
            lines << row->failureLabel()->text();
        return lines.join(QLatin1Char('|'));
    }
    // Runs an export to the archive path given (none: it fails).
    void exportTo(std::optional<QString> archive)
    {
        row->exportAction()->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !source->exports.empty() && source->exports.back()->waiting(); }));
        source->exports.back()->answer(std::move(archive));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !row->exportInProgress(); }));
    }

    std::unique_ptr<FakePackRowSource> source;
    std::unique_ptr<DesktopLanguagePackRow> row;
    RecordingUrlOpener opener;
    QString saveTo;
    int noticesShown = 0;
};

TEST_F(PackRow, HeaderAndLinesFollowThePacksState)
{
    struct Case {
        const char* name;
        std::function<void(FakePackRowSource&)> state;
        QString header;
        QString below;
        bool exportItem;
    };
    const std::vector<Case> cases{
        {"not installed", [](FakePackRowSource&) {}, "Install", "", false},
        {"failed install",
         [](FakePackRowSource& s) { s.controllerFailure = "The language pack could not be installed."; }, "Install",
         "The language pack could not be installed.", false},
        {"installing", [](FakePackRowSource& s) { s.operation = s.downloading = true, s.fraction = 0.42; },
         "spinner+Cancel", "progress 420", false},
        {"removing", [](FakePackRowSource& s) { s.installed = s.busy = true; }, "spinner+Cancel", "", false},
        {"installed", [](FakePackRowSource& s) { s.installed = true; }, "Installed+Remove", "", true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        make();
        show();
        source->update(item.state);
        EXPECT_EQ(header(), item.header);
        EXPECT_EQ(below(), item.below);
        EXPECT_EQ(row->exportAction()->isVisible(), item.exportItem);
        EXPECT_TRUE(row->noticesAction()->isVisible());
        EXPECT_EQ(row->spinner()->isVisibleTo(row.get()), item.header.startsWith(QStringLiteral("spinner")));
    }
    EXPECT_EQ(row->progressBar()->maximum(), 1000);
    EXPECT_EQ(row->progressBar()->accessibleName(), QStringLiteral("Installing language pack"));
    EXPECT_EQ(row->optionsButton()->accessibleName(), QStringLiteral("Language pack options"));
}

TEST_F(PackRow, NamesComeFromTheCatalogueOrElseTheDefinition)
{
    make(false);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("xx-XX"));
    EXPECT_EQ(row->subtitleLabel()->text(), QStringLiteral("xx_voice"));
    make(true);
    const SelectedLanguagePack& entry = SelectedLanguagePack::catalog().first();
    EXPECT_EQ(row->titleLabel()->text(), entry.languageName);
    EXPECT_EQ(row->subtitleLabel()->text(), entry.voiceName);
}

TEST_F(PackRow, EachAppearanceRefreshesThenTellsTheStoreAndLeavingCancelsTheRefresh)
{
    make();
    show();
    EXPECT_EQ(source->log, (QStringList{"refresh", "installation changed"}));
    row->hide();
    row->show();
    ASSERT_EQ(source->refreshes.size(), 2u);
    row->hide(); // cancels the second refresh: the store hears nothing of it
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->refreshes.back()->answered(); }));
    QTest::qWait(10);
    EXPECT_EQ(source->log, (QStringList{"refresh", "installation changed", "refresh"}));
    EXPECT_EQ(row->refreshRuns(), 2u);
}

TEST_F(PackRow, ExportShowsPreparingDisablesRemovalAndASecondChoiceReusesTheArchive)
{
    make();
    source->installed = true;
    show();
    row->exportAction()->trigger();
    EXPECT_TRUE(row->exportRequested());
    EXPECT_TRUE(row->exportInProgress());
    EXPECT_EQ(header(), QStringLiteral("Installed+Remove(off)"));
    EXPECT_EQ(below(), QStringLiteral("preparing"));
    EXPECT_FALSE(row->exportAction()->isEnabled());
    row->exportAction()->trigger(); // disabled in the menu; a second request starts nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->exports.size() == 1 && source->exports.back()->waiting(); }));
    source->exports.back()->answer(QStringLiteral("/tmp/Lumavoce-pack-1.0.zip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->exportInProgress(); }));
    EXPECT_FALSE(row->exportRequested());
    EXPECT_EQ(row->exportURL(), QStringLiteral("/tmp/Lumavoce-pack-1.0.zip"));
    ASSERT_NE(row->exportSheet(), nullptr);
    EXPECT_TRUE(row->exportSheet()->isVisible());

    // "Done" closes the sheet and keeps the archive; the next choice shows it again.
    row->exportSheet()->doneButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->exportSheet() == nullptr; }));
    EXPECT_TRUE(row->exportURL().has_value());
    row->exportAction()->trigger();
    ASSERT_NE(row->exportSheet(), nullptr);
    QTest::keyClick(row->exportSheet(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->exportSheet() == nullptr; }));
    EXPECT_EQ(source->exports.size(), 1u);

    // Removed and installed again: a new archive.
    source->update([](FakePackRowSource& s) { s.installed = false; });
    EXPECT_FALSE(row->exportURL().has_value());
    source->update([](FakePackRowSource& s) { s.installed = true; });
    exportTo(QStringLiteral("/tmp/Lumavoce-pack-1.0-again.zip"));
    EXPECT_EQ(source->exports.size(), 2u);
    EXPECT_EQ(row->exportURL(), QStringLiteral("/tmp/Lumavoce-pack-1.0-again.zip"));
}

TEST_F(PackRow, AnExportCancelledByHidingTheRowLeavesNothingBehind)
{
    make();
    source->installed = true;
    show();
    row->exportAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source->exports.empty(); }));
    row->hide();
    EXPECT_FALSE(row->exportInProgress());
    EXPECT_FALSE(row->exportRequested());
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->exports.back()->answered(); }));
    QTest::qWait(10);
    EXPECT_FALSE(row->exportURL().has_value());
    EXPECT_EQ(row->exportSheet(), nullptr);
    EXPECT_FALSE(row->failure().has_value());
    EXPECT_EQ(source->exports.size(), 1u);
}

TEST_F(PackRow, CancellingDuringVerificationFailsTheExportWithItsFixedText)
{
    make();
    source->installed = true;
    show();
    // The manager verifies: busy, so the header offers "Cancel"; cancelling ends the export.
    source->cancelAction = [this] { source->exports.back()->answer(std::nullopt); };
    row->exportAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source->exports.empty(); }));
    source->update([](FakePackRowSource& s) { s.busy = true; });
    EXPECT_EQ(header(), QStringLiteral("spinner+Cancel"));
    EXPECT_EQ(below(), QStringLiteral("preparing"));
    row->cancelButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->exportInProgress(); }));
    source->update([](FakePackRowSource& s) { s.busy = false; });
    EXPECT_EQ(below(), exportFailedText);
    EXPECT_EQ(row->exportSheet(), nullptr);
}

TEST_F(PackRow, RemovalAsksFirstShowsARefusalButNoCancellationAndTheControllersTextWins)
{
    struct Case {
        const char* name;
        std::optional<PackRemovalFailure> outcome;
        QString shown;
    };
    const QString refusal = QStringLiteral("This voice is not available. System speech is still usable.");
    const std::vector<Case> cases{
        {"refused", PackRemovalFailure{false, refusal}, refusal},
        {"cancelled", PackRemovalFailure{true, QString()}, QString()},
        {"removed", std::nullopt, QString()},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        make();
        source->installed = true;
        show();
        row->removeButton()->click();
        QMessageBox* box = row->removalConfirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Remove this installed language pack?"));
        EXPECT_EQ(box->informativeText(),
                  QStringLiteral("You can install it again. Your books and reading positions are kept."));
        QAbstractButton* remove = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                remove = button;
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(remove->text(), QStringLiteral("Remove pack"));
        remove->click();
        ASSERT_EQ(source->removals.size(), 1u);
        source->removals.back()->answer(item.outcome);
        QTest::qWait(10);
        EXPECT_EQ(below(), item.shown);
    }
    // The controller's own failure hides the row's.
    source->update([](FakePackRowSource&) {});
    row->removeButton()->click();
    for (QAbstractButton* button : row->removalConfirmation()->buttons())
        if (row->removalConfirmation()->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    source->removals.back()->answer(PackRemovalFailure{false, refusal});
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->failure().has_value(); }));
    source->update([](FakePackRowSource& s) { s.controllerFailure = QStringLiteral("Install failed."); });
    EXPECT_EQ(below(), QStringLiteral("Install failed."));
}

TEST_F(PackRow, NoticesGoThroughTheSettingsScreensHandler)
{
    make();
    row->noticesAction()->trigger();
    EXPECT_EQ(noticesShown, 1);
}

TEST_F(PackRow, ASavedCopyIsByteIdenticalAndReplacesALinkInsteadOfFollowingIt)
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("Lumavoce-pack-1.0.zip"));
    QByteArray bytes;
    for (int index = 0; index < 70000; ++index)
        bytes.append(char(index * 31 % 251));
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString victim = folder.filePath(QStringLiteral("victim.txt"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString chosen = folder.filePath(QStringLiteral("copy.zip"));
    ASSERT_TRUE(QFile::link(victim, chosen));

    make();
    source->installed = true;
    show();
    exportTo(archive);
    ASSERT_NE(row->exportSheet(), nullptr);
    saveTo = chosen;
    row->exportSheet()->shareButton()->click();
    EXPECT_TRUE(row->exportSheet()->errorLabel()->isHidden());
    QFile copy(chosen);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    EXPECT_FALSE(QFileInfo(chosen).isSymLink());
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));

    // An archive that is a link is not read.
    const QString linked = folder.filePath(QStringLiteral("linked.zip"));
    ASSERT_TRUE(QFile::link(archive, linked));
    EXPECT_FALSE(saveReusableCopy(linked, folder.filePath(QStringLiteral("other.zip"))));
}

// The file manager's interface as a desktop serves it, recording what it was asked to show.
class FakeFileManager final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FakeFileManager(QObject* parent)
        : QDBusAbstractAdaptor(parent)
    {
    }
    QList<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

TEST(FileManagerReveal, AsksTheFileManagerWithTheFilesURIAndElseOpensTheFolder)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.running()) << bus.error.toStdString();
    RecordingUrlOpener opener;
    const QString path = QStringLiteral("/tmp/Pack exports/Lumavoce-fr 1.0.zip");

    // Nobody serves the file manager yet: the folder opens instead.
    FileManagerReveal reveal(bus.connection(), opener);
    std::optional<FileManagerReveal::Outcome> outcome;
    reveal.reveal(path, [&](FileManagerReveal::Outcome value) { outcome = value; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    EXPECT_EQ(*outcome, FileManagerReveal::Outcome::folderOpened);
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/Pack exports"))}));

    QDBusConnection service = bus.newConnection();
    QObject manager;
    auto* adaptor = new FakeFileManager(&manager);
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    outcome.reset();
    reveal.reveal(path, [&](FileManagerReveal::Outcome value) { outcome = value; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    EXPECT_EQ(*outcome, FileManagerReveal::Outcome::fileManager);
    ASSERT_EQ(adaptor->shown.size(), 1);
    EXPECT_EQ(adaptor->shown.first(), QStringList{"file:///tmp/Pack%20exports/Lumavoce-fr%201.0.zip"});
    EXPECT_EQ(opener.opened.size(), 1);
}

} // namespace
} // namespace lumavoce

#include "desktop_language_pack_row_test.moc"
