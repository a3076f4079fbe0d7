#include "views/sheets/sheet_text.h"

#include "views/toolkit/plain_label.h"
#include "views/toolkit/text_styles.h"
#include "views/view_palette.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace lumavoce {

QLabel* selectableLabel(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

namespace {

// The secondary ink of the palette the label inherits: its parent's (the label's own text colour
// is the one set here, not the scheme's).
void applySecondaryInk(QLabel& label)
{
    const QWidget* parent = label.parentWidget();
    const QPalette inherited = parent != nullptr ? parent->palette() : QApplication::palette(&label);
    const QColor ink = secondaryTextColor(inherited);
    if (label.palette().color(QPalette::WindowText) == ink)
        return;
    // Only the text colour is the label's own: a copy of its whole palette would pin every other
    // role too, and the label would stop hearing of the scheme's changes.
    QPalette own;
    own.setColor(QPalette::WindowText, ink);
    label.setPalette(own);
}

// Re-tints its label whenever the label's palette changes: a parent's new palette reaches the
// label before it reaches the label's own text colour.
class SecondaryInk final : public QObject {
public:
    static inline const QString name = QStringLiteral("lumavoceSecondaryInk");

    explicit SecondaryInk(QLabel& label)
        : QObject(&label)
        , m_label(label)
    {
        setObjectName(name);
        label.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_label && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            applySecondaryInk(m_label);
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel& m_label;
};

} // namespace

void useSecondaryColor(QLabel& label)
{
    applySecondaryInk(label);
    // Found by name: a selectable label has other plain objects among its children.
    if (label.findChild<QObject*>(SecondaryInk::name, Qt::FindDirectChildrenOnly) == nullptr)
        new SecondaryInk(label);
}

QColor errorTextColor(const QPalette& palette)
{
    return isDarkPalette(palette) ? QColor(255, 105, 97) : QColor(215, 0, 21);
}

} // namespace lumavoce
