/*
 * Builds a scrolling sheet of fixed explanations plus two parts that follow the player: the checks
 * of the current reading plan, and a collapsible block of playback diagnostics. The constructor
 * creates the labels that stay, fills them with one refresh of each part, then connects the
 * player's signals to the same two refresh methods. Each refresh reads the player afresh and
 * rewrites its whole part, so the order in which signals arrive does not matter. The query methods
 * read the widgets back instead of the player, and so report what the sheet holds.
 */
#include "views/sheets/desktop_reading_checks_view.h"

#include "views/sheets/sheet_text.h"

#include "foundation/localized_text.h"
#include "library/order/playback_time.h"
#include "playback/playback_state.h"
#include "views/toolkit/player_model.h"
#include "views/toolkit/text_styles.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumavoce {

namespace {

// The box always gets a vertical layout. addParagraphs() needs a layout to be present, and the
// constructor casts the import section's layout to this type.
QGroupBox* section(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    return box;
}

void addParagraphs(QGroupBox& box, const QStringList& paragraphs)
{
    for (const QString& paragraph : paragraphs)
        box.layout()->addWidget(selectableLabel(paragraph, &box));
}

// A diagnostics row: the label on the left, the value on the right.
QLabel* addRow(QGridLayout& grid, const QString& label, QWidget* parent, QLabel** labelOut = nullptr)
{
    // rowCount() is 1 even for an empty grid, so the first pair lands in row 1 and the next in row
    // 2; row 0 stays empty and takes no height.
    const int row = grid.rowCount();
    QLabel* name = selectableLabel(label, parent);
    name->setWordWrap(false);
    QLabel* value = selectableLabel(QString(), parent);
    value->setWordWrap(false);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid.addWidget(name, row, 0);
    grid.addWidget(value, row, 1);
    // Handed out for a row that is hidden as a whole, where the caller needs the name as well as
    // the value.
    if (labelOut != nullptr)
        *labelOut = name;
    return value;
}

} // namespace

DesktopReadingChecksView::DesktopReadingChecksView(PlayerModel& player, QWidget* parent)
    : SheetFrame(tr("Reading checks"), parent)
    , m_player(player)
{
    setObjectName(QStringLiteral("readingChecksView"));
    setAccessibleName(tr("Reading checks"));
    setFixedSize(sheetWidth, sheetHeight);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("readingChecksForm"));
    // The form takes the width of the viewport, so long paragraphs wrap. Without this, text could
    // run past the edge with the horizontal scroll bar turned off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(14);

    QGroupBox* structure = section(tr("Reading structure"), form);
    addParagraphs(*structure,
                  {tr("The continuous page keeps paragraphs together. Short speech chunks are generated separately and "
                      "do not limit how much you can read."),
                   tr("Chapters use the document’s table of contents when available. Detected headings and automatic "
                      "sections are labeled. Complex PDF columns, tables, and formulas may need checking against the "
                      "original."),
                   tr("Colored PDF text and supported local EPUB text colors are retained. Dark mode may brighten dark "
                      "colors for readability. This reflowed reader does not reproduce every page drawing, image, or "
                      "advanced EPUB style; the original file and cover are unchanged.")});
    column->addWidget(structure);

    QGroupBox* imports = section(tr("Import checks"), form);
    imports->setObjectName(QStringLiteral("importChecksSection"));
    // Kept because refreshImportChecks() empties and refills this layout. The cast succeeds as
    // section() made it a QVBoxLayout.
    m_importLines = qobject_cast<QVBoxLayout*>(imports->layout());
    column->addWidget(imports);

    m_cleanupSection = section(tr("Speech cleanup"), form);
    m_cleanupSection->setObjectName(QStringLiteral("speechCleanupSection"));
    m_cleanupLine = selectableLabel(QString(), m_cleanupSection);
    m_cleanupSection->layout()->addWidget(m_cleanupLine);
    column->addWidget(m_cleanupSection);

    QGroupBox* playback = section(tr("Playback"), form);
    addParagraphs(*playback,
                  {tr("Your position is saved automatically. Changing voice restarts the current speech passage. Times "
                      "are estimated until audio is generated."),
                   tr("Click a paragraph to listen from there. The spoken line can be highlighted in Settings. A "
                      "deliberate scroll lets you browse freely; Return to audio resumes following. The small and "
                      "large A buttons adjust text size."),
                   tr("Click Play/Pause to pause or resume. Hold it, or choose Playback → Stop Playback, to stop and "
                      "turn off the sleep timer. Your reading position is kept."),
                   tr("Sleep timers use clock time, including while paused. End of chapter follows the chapter you "
                      "navigate to. Stop or opening another document turns the timer off.")});
    column->addWidget(playback);

    // The diagnostics: a section without a header holding one collapsible group.
    auto* diagnostics = new QGroupBox(form);
    diagnostics->setObjectName(QStringLiteral("diagnosticsSection"));
    auto* diagnosticsLayout = new QVBoxLayout(diagnostics);
    diagnosticsLayout->setSpacing(8);
    m_diagnosticsToggle = new QToolButton(diagnostics);
    m_diagnosticsToggle->setObjectName(QStringLiteral("diagnosticsToggle"));
    m_diagnosticsToggle->setText(tr("Playback diagnostics"));
    m_diagnosticsToggle->setCheckable(true);
    m_diagnosticsToggle->setAutoRaise(true);
    m_diagnosticsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Matches the unchecked toggle and the hidden body; the toggled handler changes arrow and body
    // together from here on.
    m_diagnosticsToggle->setArrowType(Qt::RightArrow);
    m_diagnosticsToggle->setFont(textFont(TextStyle::headline));
    // A disclosure row, not a pressed button, whether open or closed.
    m_diagnosticsToggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    diagnosticsLayout->addWidget(m_diagnosticsToggle, 0, Qt::AlignLeft);

    m_diagnosticsBody = new QWidget(diagnostics);
    m_diagnosticsBody->setObjectName(QStringLiteral("diagnosticsBody"));
    auto* body = new QVBoxLayout(m_diagnosticsBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    // The value column takes the spare width, which puts the right-aligned values at the sheet's
    // edge.
    grid->setColumnStretch(1, 1);
    m_engineValue = addRow(*grid, tr("Speech engine"), m_diagnosticsBody);
    m_stateValue = addRow(*grid, tr("Playback state"), m_diagnosticsBody);
    m_bufferedValue = addRow(*grid, tr("Buffered audio"), m_diagnosticsBody);
    m_interruptionsValue = addRow(*grid, tr("Buffer interruptions"), m_diagnosticsBody);
    // This row disappears when there is no failure, so its name label is kept too; the other rows
    // always stay.
    m_issueValue = addRow(*grid, tr("Last speech issue"), m_diagnosticsBody, &m_issueLabel);
    body->addLayout(grid);
    m_noticeLine = selectableLabel(QString(), m_diagnosticsBody);
    m_noticeLine->setObjectName(QStringLiteral("fallbackNoticeLine"));
    body->addWidget(m_noticeLine);
    m_errorLine = selectableLabel(QString(), m_diagnosticsBody);
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    // Works on a copy of the label's palette, so the error color stays with this one line.
    QPalette red = m_errorLine->palette();
    red.setColor(QPalette::WindowText, errorTextColor(red));
    m_errorLine->setPalette(red);
    body->addWidget(m_errorLine);
    m_privacyLine = selectableLabel(
        tr("These checks stay on this computer. No book text or diagnostic report is sent automatically."),
        m_diagnosticsBody);
    m_privacyLine->setObjectName(QStringLiteral("privacyLine"));
    m_privacyLine->setFont(textFont(TextStyle::caption));
    useSecondaryColor(*m_privacyLine);
    body->addWidget(m_privacyLine);
    diagnosticsLayout->addWidget(m_diagnosticsBody);
    column->addWidget(diagnostics);
    column->addStretch(1);

    // toggled fires for clicks and for setChecked() alike, so setDiagnosticsExpanded() needs no
    // code of its own for the arrow and body.
    connect(m_diagnosticsToggle, &QToolButton::toggled, this, [this](bool expanded) {
        m_diagnosticsToggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        m_diagnosticsBody->setVisible(expanded);
    });
    // A new toggle is unchecked and has emitted nothing, so the collapsed state has to be set by
    // hand.
    m_diagnosticsBody->setVisible(false);

    // The form gets its layout before it is handed over; a layout added after setWidget() would
    // leave the form unshown until show() is called on it.
    scroll->setWidget(form);
    contentLayout()->addWidget(scroll, 1);

    // The signals report later changes only, so without these calls the labels would stay empty
    // until the player next changed.
    refreshImportChecks();
    refreshDiagnostics();
    connect(&m_player, &PlayerModel::planChanged, this, &DesktopReadingChecksView::refreshImportChecks);
    // One slot serves all of these, as each refresh is complete in itself. The list compiles only
    // while the signals share one signature; a signal with arguments needs its own connect().
    for (auto signal :
         {&PlayerModel::engineDisplayNameChanged, &PlayerModel::stateChanged, &PlayerModel::bufferedSecondsChanged,
          &PlayerModel::underrunCountChanged, &PlayerModel::lastSpeechFailureChanged,
          &PlayerModel::fallbackNoticeChanged, &PlayerModel::errorMessageChanged})
        connect(&m_player, signal, this, &DesktopReadingChecksView::refreshDiagnostics);
}

// Returns the lines in display order, including the placeholder sentence when there is no plan or
// no warning.
QStringList DesktopReadingChecksView::importCheckLines() const
{
    QStringList lines;
    for (int index = 0; index < m_importLines->count(); ++index)
        if (auto* label = qobject_cast<QLabel*>(m_importLines->itemAt(index)->widget()))
            lines << label->text();
    return lines;
}

QString DesktopReadingChecksView::speechCleanupText() const
{
    // The hidden test is needed because the label keeps its last text when a new plan has no
    // skips. isHidden() reflects what refreshImportChecks() set, even before the sheet is shown,
    // when isVisible() would be false.
    return m_cleanupSection->isHidden() ? QString() : m_cleanupLine->text();
}

bool DesktopReadingChecksView::diagnosticsExpanded() const
{
    return m_diagnosticsToggle->isChecked();
}

void DesktopReadingChecksView::setDiagnosticsExpanded(bool expanded)
{
    m_diagnosticsToggle->setChecked(expanded);
}

QString DesktopReadingChecksView::diagnosticsValue(const QString& label) const
{
    // Rows are found by their translated names, so these strings must stay identical to those
    // given to addRow() in the constructor, and callers must pass the translated label.
    const std::pair<QString, QLabel*> rows[] = {
        {tr("Speech engine"), m_engineValue},    {tr("Playback state"), m_stateValue},
        {tr("Buffered audio"), m_bufferedValue}, {tr("Buffer interruptions"), m_interruptionsValue},
        {tr("Last speech issue"), m_issueValue},
    };
    for (const auto& [name, value] : rows)
        if (name == label)
            return value->isHidden() ? QString() : value->text();
    return {};
}

QList<QLabel*> DesktopReadingChecksView::diagnosticsLines() const
{
    QList<QLabel*> lines;
    // The grid is an item of this layout too, but its widget() is null and the cast skips it. What
    // remains are the notice, error and privacy lines, minus hidden ones.
    for (int index = 0; index < m_diagnosticsBody->layout()->count(); ++index)
        if (auto* label = qobject_cast<QLabel*>(m_diagnosticsBody->layout()->itemAt(index)->widget()))
            if (!label->isHidden())
                lines << label;
    return lines;
}

void DesktopReadingChecksView::refreshImportChecks()
{
    // Taking index 0 repeatedly empties the layout, ending on null. Deleting a layout item does
    // not delete its widget, so both are deleted; otherwise old labels would stay in the box
    // beneath the new ones.
    while (QLayoutItem* item = m_importLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* box = m_importLines->parentWidget();
    const std::optional<ReadingPlan>& plan = m_player.plan();
    // No plan and a plan without warnings get different sentences, so an empty result is not
    // mistaken for a missing book.
    if (!plan) {
        m_importLines->addWidget(selectableLabel(tr("Open a book to see its extraction checks."), box));
    } else if (plan->warnings.isEmpty()) {
        m_importLines->addWidget(selectableLabel(tr("No extraction warnings."), box));
    } else {
        for (const DocumentQualityWarning& warning : plan->warnings)
            m_importLines->addWidget(selectableLabel(localizedAppString(warning.message), box));
    }

    const bool hasSkips = plan && !plan->skips.isEmpty();
    if (hasSkips) {
        // The sentence is translated with its placeholder still in place and the number is
        // inserted afterwards, so one translation serves all counts. With 12 skips, %lld becomes
        // 12.
        const QString format = localizedAppString(QStringLiteral(
            "%lld page numbers, repeated edge lines, or duplicate lines were omitted from speech. The original file "
            "is unchanged."));
        m_cleanupLine->setText(formatAppString(format, {qint64(plan->skips.size())}));
    }
    // Set on each refresh, so the section also goes away when the next plan has no skips or the
    // book is closed.
    m_cleanupSection->setHidden(!hasSkips);
}

void DesktopReadingChecksView::refreshDiagnostics()
{
    // Values are pulled from the player rather than taken from a signal, so a change of state also
    // brings the buffer and interruption figures up to date.
    m_engineValue->setText(localizedAppString(m_player.engineDisplayName()));
    m_stateValue->setText(localizedAppString(statusText(m_player.state())));
    m_bufferedValue->setText(formattedPlaybackTime(m_player.bufferedSeconds()));
    m_interruptionsValue->setText(QString::number(m_player.underrunCount()));

    const std::optional<SpeechFailureRecord> failure = m_player.lastSpeechFailure();
    m_issueValue->setText(failure ? failure->diagnosticCode() : QString());
    // Name and value are hidden together; hiding the value alone would leave a label with nothing
    // beside it.
    m_issueLabel->setHidden(!failure);
    m_issueValue->setHidden(!failure);

    const std::optional<QString> notice = m_player.fallbackNotice();
    m_noticeLine->setText(notice ? localizedAppString(*notice) : QString());
    // A hidden label takes no space in the layout, so an absent notice leaves no gap. The error
    // line below works the same way.
    m_noticeLine->setHidden(!notice);
    const std::optional<QString> error = m_player.errorMessage();
    m_errorLine->setText(error ? localizedAppString(*error) : QString());
    m_errorLine->setHidden(!error);
}

} // namespace lumavoce
