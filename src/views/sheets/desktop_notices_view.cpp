/*
 * Shows notice texts in a sheet that loads them on first show and again when the group changes.
 * startLoad() clears the old outcome and hands the group to the keyed task, which runs the loader
 * on a pool thread and passes the result to apply(). Loading flag, failure and documents together
 * form the state; refreshContent() derives the visible page from them, so it must run after they
 * change and before stateChanged() is emitted. With a pack definition the group is fixed, and a
 * language line and source links replace the picker.
 */
#include "views/sheets/desktop_notices_view.h"

#include "views/sheets/background_job.h"
#include "views/sheets/notice_viewer.h"
#include "views/sheets/sheet_text.h"

#include "foundation/localized_text.h"
#include "foundation/resources_folder.h"
#include "views/toolkit/url_opener.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumavoce {

using DesktopBundledNotices::Group;

NoticesLoader bundledNoticesLoader(QString resourcesFolder)
{
    // The folder is captured by value, so copies of this loader stay usable in a pool job after
    // the caller has returned.
    return [resourcesFolder](const NoticesRequest& request, const CancellationToken& token) -> NoticesResult {
        if (request.definition)
            return DesktopBundledNotices::installedPackDocuments(*request.definition, resourcesFolder, token);
        return DesktopBundledNotices::documents(request.group, resourcesFolder, token);
    };
}

QString DesktopNoticesView::failureText()
{
    return QStringLiteral("The bundled notices could not be opened. No network request was made.");
}

QString DesktopNoticesView::groupLabel(Group group)
{
    switch (group) {
    case Group::neuralEnglish:
        return QStringLiteral("Bundled third-party notices");
    case Group::optionalRuntimes:
        return QStringLiteral("Optional speech runtime notices");
    case Group::pronunciationComponents:
        return QStringLiteral("Pronunciation component notices");
    }
    // Reached for a value without a case above. Leaving out a default lets compilers warn when a
    // new group has no label.
    return {};
}

DesktopNoticesView::DesktopNoticesView(std::optional<OptionalLanguagePackDefinition> definition, NoticesLoader loader,
                                       UrlOpener& opener, QWidget* parent)
    : SheetFrame(tr("Licenses and notices"), parent)
    , m_definition(std::move(definition))
    , m_loader(std::move(loader))
    , m_opener(opener)
    , m_load(
          [this](const Group& group, CancellationToken token) -> QCoro::Task<NoticesResult> {
              // The read gets copies of what it needs, never the sheet.
              NoticesRequest request{m_definition, group};
              NoticesLoader loader = m_loader;
              // The group was copied into the request before the suspension, so the job does not
              // depend on the reference parameter. The job's lambda captures the local loader
              // because naming m_loader there would capture the sheet.
              auto read = runInBackground(
                  token, [loader, request](const CancellationToken& jobToken) { return loader(request, jobToken); });
              NoticesResult result = co_await read;
              co_return result;
          },
          [this](const NoticesResult& result) { apply(result); })
{
    setObjectName(QStringLiteral("noticesView"));
    setFixedSize(sheetWidth, sheetHeight);
    layout()->setContentsMargins(24, 24, 24, 24);
    layout()->setSpacing(16);
    contentLayout()->setSpacing(16);

    if (!m_definition) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* label = new QLabel(tr("Components"), this);
        m_picker = new QComboBox(this);
        m_picker->setObjectName(QStringLiteral("noticeGroupPicker"));
        // Each item carries its group as data, so neither the handler below nor setGroup() relies
        // on the row order matching the enum values.
        for (const Group group : DesktopBundledNotices::allGroups)
            m_picker->addItem(localizedAppString(groupLabel(group)), int(group));
        label->setBuddy(m_picker);
        row->addWidget(label);
        row->addWidget(m_picker);
        row->addStretch(1);
        contentLayout()->addLayout(row);
        // activated reports a user's choice but not setCurrentIndex(), so setGroup() can move the
        // picker without calling itself again.
        connect(m_picker, &QComboBox::activated, this,
                [this](int index) { setGroup(Group(m_picker->itemData(index).toInt())); });
    } else {
        // Without a matching language entry the line shows the bare language code.
        const std::optional<SelectedLanguagePack> entry = m_definition->selectedLanguagePack();
        m_languageLine =
            selectableLabel(localizedAppString(entry ? entry->languageName : m_definition->languageCode), this);
        m_languageLine->setObjectName(QStringLiteral("noticePackLanguage"));
        useSecondaryColor(*m_languageLine);
        contentLayout()->addWidget(m_languageLine);

        m_sourcesButton = new QPushButton(tr("Publisher and license sources"), this);
        m_sourcesButton->setObjectName(QStringLiteral("noticeSources"));
        // Push buttons in a dialog are auto-default, so Enter could otherwise open this menu.
        m_sourcesButton->setAutoDefault(false);
        m_sourcesButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* menu = new QMenu(m_sourcesButton);
        // A definition that fails validation lists its sources but opens none of them.
        const bool trusted = m_definition->validate().hasValue();
        for (const ModelPackLicense& license : m_definition->manifest.licenses) {
            QAction* link = menu->addAction(license.component + QStringLiteral(" · ") + license.identifier);
            const QUrl url = license.sourceUrl;
            // A valid definition is not enough: each address must also parse and use https. An
            // http source is therefore listed but disabled, and gets no handler.
            const bool opens = trusted && url.isValid() && url.scheme() == u"https";
            link->setEnabled(opens);
            if (opens)
                connect(link, &QAction::triggered, this, [this, url] { m_opener.open(url); });
            m_sourceLinks << link;
        }
        m_sourcesButton->setMenu(menu);
        contentLayout()->addWidget(m_sourcesButton, 0, Qt::AlignLeft);
    }

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    contentLayout()->addWidget(divider);

    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("noticeContent"));
    m_progressPage = new QWidget(m_content);
    auto* progressLayout = new QVBoxLayout(m_progressPage);
    auto* progress = new QProgressBar(m_progressPage);
    // An empty range makes the bar a busy indicator, since a read reports no progress.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);
    m_content->addWidget(m_progressPage);

    m_failureLabel = selectableLabel(QString(), m_content);
    m_failureLabel->setObjectName(QStringLiteral("noticeFailure"));
    m_failureLabel->setAlignment(Qt::AlignCenter);
    useSecondaryColor(*m_failureLabel);
    m_content->addWidget(m_failureLabel);

    m_viewer = new QPlainTextEdit(m_content);
    m_viewer->setObjectName(QStringLiteral("noticeViewer"));
    m_viewer->setReadOnly(true);
    // Must follow setReadOnly(), which resets these flags to mouse selection; the keyboard flag
    // lets text be selected and copied without a mouse.
    m_viewer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_viewer->setFrameShape(QFrame::NoFrame);
    m_viewer->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_content->addWidget(m_viewer);
    contentLayout()->addWidget(m_content, 1);
    // Nothing is loading or failed yet, so this selects the empty viewer; the first show switches
    // to the progress page.
    refreshContent();
}

// Members are destroyed in reverse order of declaration, so m_load, declared last, goes before the
// state that its callbacks use.
DesktopNoticesView::~DesktopNoticesView() = default;

void DesktopNoticesView::setGroup(Group group)
{
    // A pack's request is answered from its definition, so the group has no effect there.
    if (m_definition)
        return;
    m_group = group;
    // Brings the picker in line when the call comes from code. findData() gives -1 for an unlisted
    // group, which clears the selection.
    if (m_picker)
        m_picker->setCurrentIndex(m_picker->findData(int(group)));
    // Before the first show the group is just recorded, and showEvent() then reads that one
    // instead of loading twice.
    if (m_started)
        startLoad();
}

void DesktopNoticesView::showEvent(QShowEvent* event)
{
    SheetFrame::showEvent(event);
    // A sheet can receive several show events, for instance when hidden and shown again; later
    // ones start no read.
    if (m_started)
        return;
    m_started = true;
    startLoad();
}

void DesktopNoticesView::done(int result)
{
    // Closing ends the read; nothing of it is applied afterwards.
    m_load.cancel();
    SheetFrame::done(result);
}

void DesktopNoticesView::startLoad()
{
    // Choosing the group that the task is already keyed to leaves the page as it is instead of
    // blanking it for another read.
    if (m_load.key() && *m_load.key() == m_group)
        return;
    m_loading = true;
    m_failure.reset();
    m_documents.clear();
    refreshContent();
    Q_EMIT stateChanged();
    // Setting the key comes last, so the reset above cannot wipe out what apply() stores.
    m_load.setKey(m_group);
}

void DesktopNoticesView::apply(const NoticesResult& result)
{
    // startLoad() emptied both fields, so setting one is enough and a failure never appears beside
    // old documents.
    if (result) {
        m_documents = *result;
    } else {
        m_failure = failureText();
    }
    // Must precede refreshContent(), which tests loading first and would otherwise stay on the
    // progress page.
    m_loading = false;
    refreshContent();
    Q_EMIT stateChanged();
}

// Loading wins over a failure, and a failure over documents. A successful read with no documents
// still shows the viewer.
void DesktopNoticesView::refreshContent()
{
    if (m_loading) {
        m_content->setCurrentWidget(m_progressPage);
    } else if (m_failure) {
        m_failureLabel->setText(localizedAppString(*m_failure));
        m_content->setCurrentWidget(m_failureLabel);
    } else {
        showNoticeDocuments(*m_viewer, m_documents);
        m_content->setCurrentWidget(m_viewer);
    }
}

DesktopNoticesView* openNoticesSheet(const std::optional<OptionalLanguagePackDefinition>& definition, QWidget* parent)
{
    auto* sheet =
        new DesktopNoticesView(definition, bundledNoticesLoader(resourcesFolder()), UrlOpener::desktop(), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the caller gets the sheet while it is showing. The pointer must
    // not be used after closing, when the sheet deletes itself.
    sheet->open();
    return sheet;
}

} // namespace lumavoce
