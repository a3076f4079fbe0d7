#include "views/updates/news_widgets.h"

#include "views/toolkit/plain_label.h"
#include "views/view_symbols.h"

namespace lumavoce {

QLabel* newsLabel(TextStyle style, QFont::Weight weight, QWidget* parent)
{
    QLabel* label = plainLabel(QString(), parent);
    label->setFont(textFont(style, weight));
    label->setWordWrap(true);
    return label;
}

QLabel* newsLabel(TextStyle style, QWidget* parent)
{
    return newsLabel(style, textStyleEntry(style).weight, parent);
}

void tintSecondary(QLabel& label, const QPalette& palette)
{
    QPalette own = label.palette();
    own.setColor(QPalette::WindowText, secondaryTextColor(palette));
    label.setPalette(own);
}

QToolButton* dismissButton(const QString& accessibleName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setIconSize(QSize(12, 12));
    button->setFocusPolicy(Qt::TabFocus);
    refreshDismissButton(*button);
    return button;
}

void refreshDismissButton(QToolButton& button)
{
    const QPalette& palette = button.palette();
    button.setIcon(symbolIcon(QStringLiteral("xmark"), secondaryTextColor(palette),
                              palette.color(QPalette::Disabled, QPalette::ButtonText), 12));
}

QPushButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: palette(link); "
                                         "text-align: left; background: transparent; }"
                                         "QPushButton:hover { text-decoration: underline; }"));
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

} // namespace lumavoce
