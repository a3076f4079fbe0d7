#include "views/toolkit/plain_label.h"

namespace lumavoce {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    setPlainLabelText(*label, text);
    return label;
}

QString wrappableText(const QString& text)
{
    constexpr int longestRun = 24;
    constexpr QChar breakChance(0x200B);
    QString wrapped;
    wrapped.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        wrapped.append(character);
        if (character.isSpace()) {
            run = 0;
            continue;
        }
        ++run;
        const bool last = index + 1 == text.size();
        // Never between the halves of a surrogate pair or before a space.
        if (last || character.isHighSurrogate() || text.at(index + 1).isSpace())
            continue;
        const bool separator = character == u'_' || character == u'-' || character == u'.' || character == u'/';
        if (separator || run >= longestRun) {
            wrapped.append(breakChance);
            run = 0;
        }
    }
    return wrapped;
}

void setPlainLabelText(QLabel& label, const QString& text)
{
    label.setTextFormat(Qt::PlainText);
    label.setOpenExternalLinks(false);
    label.setTextInteractionFlags(Qt::NoTextInteraction);
    label.setText(text);
}

} // namespace lumavoce
