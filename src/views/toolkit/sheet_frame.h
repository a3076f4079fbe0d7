#pragma once

// The frame of every sheet: a window-modal dialog, opened with open() (never exec), whose header
// row holds the sheet's title (Title 2, semibold), a flexible space and "Done", which closes the
// sheet like the Escape key. The sheet's own content goes into contentLayout().

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lumavoce {

class SheetFrame : public QDialog {
    Q_OBJECT

public:
    explicit SheetFrame(const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_content; }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* doneButton() const { return m_done; }

private:
    QLabel* m_title;
    QPushButton* m_done;
    QVBoxLayout* m_content;
};

} // namespace lumavoce
