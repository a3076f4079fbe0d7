#include "views/toolkit/plain_label.h"

namespace lumavoce {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    setPlainLabelText(*label, text);
    return label;
}

void setPlainLabelText(QLabel& label, const QString& text)
{
    label.setTextFormat(Qt::PlainText);
    label.setOpenExternalLinks(false);
    label.setTextInteractionFlags(Qt::NoTextInteraction);
    label.setText(text);
}

} // namespace lumavoce
