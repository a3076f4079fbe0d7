#include "views/sheets/sheet_text.h"

#include "views/toolkit/plain_label.h"
#include "views/toolkit/text_styles.h"
#include "views/view_palette.h"

#include <QLabel>

namespace lumavoce {

QLabel* selectableLabel(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

void useSecondaryColor(QLabel& label)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(palette));
    label.setPalette(palette);
}

QColor errorTextColor(const QPalette& palette)
{
    return isDarkPalette(palette) ? QColor(255, 105, 97) : QColor(215, 0, 21);
}

} // namespace lumavoce
