#pragma once

// A one-line plain-text label that shortens its text with "…" to the width it is given and
// shows the whole text as its tooltip when shortened. Its width never grows to fit the text.

#include <QLabel>

namespace lumavoce {

class ElidingLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
};

} // namespace lumavoce
