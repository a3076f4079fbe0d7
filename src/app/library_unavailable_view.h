#pragma once

// What the library window shows while no store is open: "Library unavailable", the failure text
// (or "Opening your library…" when there is none) and one "Try again" button that opens the
// store again. The texts are shown as written, not looked up.

#include <QWidget>

class QLabel;
class QPushButton;

namespace lumavoce {

class DesktopSession;

class LibraryUnavailableView final : public QWidget {
    Q_OBJECT

public:
    inline static const QString title = QStringLiteral("Library unavailable");
    inline static const QString opening = QStringLiteral("Opening your library…");
    inline static const QString retry = QStringLiteral("Try again");

    explicit LibraryUnavailableView(DesktopSession& session, QWidget* parent = nullptr);

    QString description() const;
    QPushButton* retryButton() const { return m_retry; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void paintSymbol();

    DesktopSession& m_session;
    QLabel* m_symbol = nullptr;
    QLabel* m_description = nullptr;
    QPushButton* m_retry = nullptr;
};

} // namespace lumavoce
