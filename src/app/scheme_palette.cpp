#include "app/scheme_palette.h"

#include <QColor>

namespace lumavoce {

QPalette schemePalette(bool dark)
{
    const QColor window = dark ? QColor(0x1f, 0x20, 0x23) : QColor(0xf6, 0xf5, 0xf2);
    const QColor base = dark ? QColor(0x28, 0x29, 0x2d) : QColor(0xff, 0xff, 0xff);
    const QColor alternate = dark ? QColor(0x2f, 0x30, 0x35) : QColor(0xee, 0xed, 0xe9);
    const QColor text = dark ? QColor(0xec, 0xec, 0xee) : QColor(0x1d, 0x1d, 0x1f);
    const QColor muted = dark ? QColor(0x9a, 0x9b, 0xa1) : QColor(0x6b, 0x6b, 0x70);
    const QColor button = dark ? QColor(0x34, 0x35, 0x3a) : QColor(0xe9, 0xe8, 0xe4);
    const QColor accent = dark ? QColor(0x5e, 0x9b, 0xff) : QColor(0x1f, 0x6f, 0xeb);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternate);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, muted);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::BrightText, QColor(Qt::white));
    palette.setColor(QPalette::Light, dark ? button.lighter(130) : QColor(Qt::white));
    palette.setColor(QPalette::Midlight, dark ? button.lighter(115) : button.lighter(105));
    palette.setColor(QPalette::Mid, dark ? button.darker(120) : button.darker(125));
    palette.setColor(QPalette::Dark, dark ? button.darker(160) : button.darker(160));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0, dark ? 160 : 90));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, muted);
    return palette;
}

bool paletteIsDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace lumavoce
