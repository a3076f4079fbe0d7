#pragma once

// The export sheet: what the export holds, and for the prepared archive "Share reusable copy"
// (saves a copy where the user picks, as this desktop has no share sheet) and "Show in File
// Manager". "Done" and Escape close it.

#include "views/toolkit/sheet_frame.h"

#include <QDBusConnection>

#include <functional>

class QLabel;
class QPushButton;

namespace lumavoce {

class FileManagerReveal;
class UrlOpener;

// Asks where to save a copy; an empty answer means the user cancelled. The platform's dialog
// asks before an existing file is replaced.
using SaveLocationChooser = std::function<QString(QWidget* parent, const QString& suggestedName)>;
SaveLocationChooser platformSaveLocationChooser();

class PackExportSheet final : public SheetFrame {
    Q_OBJECT

public:
    static constexpr int width = 520;

    PackExportSheet(const QString& archivePath, SaveLocationChooser chooser, QDBusConnection bus, UrlOpener& opener,
                    QWidget* parent = nullptr);

    QPushButton* shareButton() const { return m_share; }
    QPushButton* revealButton() const { return m_reveal; }
    QLabel* errorLabel() const { return m_error; }
    FileManagerReveal& reveal() const { return *m_revealer; }

private:
    void saveCopy();

    QString m_archive;
    SaveLocationChooser m_chooser;
    FileManagerReveal* m_revealer;
    QPushButton* m_share;
    QPushButton* m_reveal;
    QLabel* m_error;
};

} // namespace lumavoce
