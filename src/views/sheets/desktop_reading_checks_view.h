#pragma once

// "Reading checks": how the application has read the loaded book and what state playback is in.
// Fixed notes on the reading structure and on playback, the plan's extraction warnings, the
// number of lines left out of speech, and a collapsible group of live playback diagnostics,
// collapsed at each opening. It changes nothing: everything shown is read from the player and
// redrawn as the player's values change. Done and Escape close it.
//
// GUI thread only.

#include "views/toolkit/sheet_frame.h"

#include <QList>
#include <QString>

class QGridLayout;
class QGroupBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace lumavoce {

class PlayerModel;

class DesktopReadingChecksView final : public SheetFrame {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 660;
    static constexpr int sheetHeight = 640;

    // `player` must outlive the sheet.
    explicit DesktopReadingChecksView(PlayerModel& player, QWidget* parent = nullptr);

    // The lines of "Import checks", in order.
    QStringList importCheckLines() const;
    // The "Speech cleanup" sentence, empty while the section is hidden.
    QString speechCleanupText() const;
    bool diagnosticsExpanded() const;
    void setDiagnosticsExpanded(bool expanded);
    // The value of a diagnostics row by its label ("Buffered audio"), empty when the row is absent.
    QString diagnosticsValue(const QString& label) const;
    // The plain lines under the rows (notice, error, privacy), in their order.
    QList<QLabel*> diagnosticsLines() const;

private:
    void refreshImportChecks();
    void refreshDiagnostics();

    PlayerModel& m_player;
    QVBoxLayout* m_importLines = nullptr;
    QGroupBox* m_cleanupSection = nullptr;
    QLabel* m_cleanupLine = nullptr;
    QToolButton* m_diagnosticsToggle = nullptr;
    QWidget* m_diagnosticsBody = nullptr;
    QLabel* m_engineValue = nullptr;
    QLabel* m_stateValue = nullptr;
    QLabel* m_bufferedValue = nullptr;
    QLabel* m_interruptionsValue = nullptr;
    QLabel* m_issueLabel = nullptr;
    QLabel* m_issueValue = nullptr;
    QLabel* m_noticeLine = nullptr;
    QLabel* m_errorLine = nullptr;
    QLabel* m_privacyLine = nullptr;
};

} // namespace lumavoce
