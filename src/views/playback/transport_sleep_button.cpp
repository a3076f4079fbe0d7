#include "views/playback/transport_sleep_button.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace lumavoce {

namespace {

class SleepButtonAccessible final : public QAccessibleWidget {
public:
    explicit SleepButtonAccessible(TransportSleepButton* button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return static_cast<TransportSleepButton*>(widget())->accessibleValue();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* sleepButtonAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(TransportSleepButton::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new SleepButtonAccessible(static_cast<TransportSleepButton*>(object));
    return nullptr;
}

} // namespace

TransportSleepButton::TransportSleepButton(QWidget* parent)
    : QToolButton(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sleepButtonAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

void TransportSleepButton::setAccessibleValue(const QString& value)
{
    if (value == m_accessibleValue)
        return;
    m_accessibleValue = value;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace lumavoce
