#pragma once

// "Licenses and notices": the application's bundled notices by group, or one optional language
// pack's notices with its publisher and licence sources. The texts are read off the GUI thread
// by a task keyed to the group (a new group cancels the old read, whose result never shows), and
// laid out in one read-only viewer. Any error of a read gives the one failure text. Done and
// Escape close the sheet and cancel a running read.
//
//   openNoticesSheet(std::nullopt, window);      // the application's notices
//   openNoticesSheet(packDefinition, window);    // one pack's notices
//
// GUI thread only, apart from the loader, which runs on the thread pool.

#include "services/notices/desktop_bundled_notices.h"
#include "speech/optional/optional_language_pack_definition.h"
#include "views/toolkit/keyed_task.h"
#include "views/toolkit/sheet_frame.h"

#include <QList>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QPushButton;

namespace lumavoce {

class UrlOpener;

using NoticesResult = Result<QList<DesktopNoticeDocument>, DesktopNoticeError>;

// What one read is for: a pack's notices when `definition` is present, else the group's.
struct NoticesRequest {
    std::optional<OptionalLanguagePackDefinition> definition;
    DesktopBundledNotices::Group group = DesktopBundledNotices::Group::neuralEnglish;
};

// Reads one request's documents; runs on a pool thread, so it must be safe on any thread.
using NoticesLoader = std::function<NoticesResult(const NoticesRequest&, const CancellationToken&)>;

// The loader over the notice texts in `resourcesFolder` (the application's resources).
NoticesLoader bundledNoticesLoader(QString resourcesFolder);

class DesktopNoticesView final : public SheetFrame {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 710;
    static constexpr int sheetHeight = 610;

    // `opener` must outlive the sheet. The first read starts when the sheet is first shown.
    DesktopNoticesView(std::optional<OptionalLanguagePackDefinition> definition, NoticesLoader loader,
                       UrlOpener& opener, QWidget* parent = nullptr);
    ~DesktopNoticesView() override;

    // The one text of every failed read, untranslated.
    static QString failureText();
    static QString groupLabel(DesktopBundledNotices::Group group);

    const std::optional<OptionalLanguagePackDefinition>& definition() const { return m_definition; }
    DesktopBundledNotices::Group group() const { return m_group; }
    // Chooses another group (the application's notices only), as the picker does.
    void setGroup(DesktopBundledNotices::Group group);
    bool isLoading() const { return m_loading; }
    const std::optional<QString>& failure() const { return m_failure; }
    const QList<DesktopNoticeDocument>& documents() const { return m_documents; }

    // Parts, for tests: absent where the use has none.
    QComboBox* groupPicker() const { return m_picker; }
    QLabel* languageLine() const { return m_languageLine; }
    QPushButton* sourcesButton() const { return m_sourcesButton; }
    QList<QAction*> sourceLinks() const { return m_sourceLinks; }
    QPlainTextEdit* viewer() const { return m_viewer; }
    QLabel* failureLabel() const { return m_failureLabel; }
    QStackedWidget* content() const { return m_content; }

    void done(int result) override;

Q_SIGNALS:
    // After each change of loading, failure or documents.
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startLoad();
    void apply(const NoticesResult& result);
    void refreshContent();

    std::optional<OptionalLanguagePackDefinition> m_definition;
    NoticesLoader m_loader;
    UrlOpener& m_opener;
    DesktopBundledNotices::Group m_group = DesktopBundledNotices::Group::neuralEnglish;
    QList<DesktopNoticeDocument> m_documents;
    std::optional<QString> m_failure;
    bool m_loading = false;
    bool m_started = false;

    QComboBox* m_picker = nullptr;
    QLabel* m_languageLine = nullptr;
    QPushButton* m_sourcesButton = nullptr;
    QList<QAction*> m_sourceLinks;
    QStackedWidget* m_content = nullptr;
    QWidget* m_progressPage = nullptr;
    QLabel* m_failureLabel = nullptr;
    QPlainTextEdit* m_viewer = nullptr;
    KeyedTask<DesktopBundledNotices::Group, QList<DesktopNoticeDocument>, DesktopNoticeError> m_load;
};

// Opens the sheet over `parent` (deleted when it closes) with the application's resources and
// the desktop's URL handler: the application's notices without a definition, else the pack's.
DesktopNoticesView* openNoticesSheet(const std::optional<OptionalLanguagePackDefinition>& definition, QWidget* parent);

} // namespace lumavoce
