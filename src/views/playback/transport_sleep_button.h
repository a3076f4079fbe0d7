#pragma once

// The sleep-timer menu button: a borderless tool button whose accessibility value carries the
// timer's state ("14:59", "Chapter end", "Off"), since a plain widget offers no value text.

#include <QToolButton>

namespace lumavoce {

class TransportSleepButton final : public QToolButton {
    Q_OBJECT

public:
    explicit TransportSleepButton(QWidget* parent = nullptr);

    const QString& accessibleValue() const { return m_accessibleValue; }
    void setAccessibleValue(const QString& value);

private:
    QString m_accessibleValue;
};

} // namespace lumavoce
