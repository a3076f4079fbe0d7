#include "views/view_palette.h"

#include "views/view_style.h"

#include <QApplication>
#include <QStyleFactory>

namespace lumavoce {

namespace {

struct SchemeColors {
    QColor window, windowText, base, alternateBase, text, button, buttonText, highlight, highlightedText, link,
        placeholder, mid, dark, light, shadow, toolTipBase, toolTipText, disabledText;
};

SchemeColors colorsOf(ViewScheme scheme)
{
    if (scheme == ViewScheme::dark) {
        return {QColor(0x2b, 0x2b, 0x2d), QColor(0xec, 0xec, 0xee), QColor(0x1e, 0x1e, 0x20), QColor(0x26, 0x26, 0x29),
                QColor(0xec, 0xec, 0xee), QColor(0x3a, 0x3a, 0x3d), QColor(0xec, 0xec, 0xee), QColor(0x3d, 0x7b, 0xd9),
                QColor(0xff, 0xff, 0xff), QColor(0x9c, 0xc4, 0xfa), QColor(0x9a, 0x9a, 0x9f), QColor(0x48, 0x48, 0x4c),
                QColor(0x18, 0x18, 0x1a), QColor(0x55, 0x55, 0x59), QColor(0x0c, 0x0c, 0x0d), QColor(0x3a, 0x3a, 0x3d),
                QColor(0xec, 0xec, 0xee), QColor(0x7c, 0x7c, 0x80)};
    }
    return {QColor(0xf2, 0xf2, 0xf4), QColor(0x1d, 0x1d, 0x1f), QColor(0xff, 0xff, 0xff), QColor(0xf6, 0xf6, 0xf8),
            QColor(0x1d, 0x1d, 0x1f), QColor(0xfa, 0xfa, 0xfb), QColor(0x1d, 0x1d, 0x1f), QColor(0x2f, 0x6f, 0xd6),
            QColor(0xff, 0xff, 0xff), QColor(0x1f, 0x5f, 0xc4), QColor(0x6a, 0x6a, 0x6e), QColor(0xc4, 0xc4, 0xc8),
            QColor(0xa0, 0xa0, 0xa5), QColor(0xff, 0xff, 0xff), QColor(0x76, 0x76, 0x7a), QColor(0xff, 0xff, 0xdc),
            QColor(0x1d, 0x1d, 0x1f), QColor(0xa0, 0xa0, 0xa5)};
}

} // namespace

QPalette viewPalette(ViewScheme scheme)
{
    const SchemeColors c = colorsOf(scheme);
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.windowText);
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::AlternateBase, c.alternateBase);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::Button, c.button);
    palette.setColor(QPalette::ButtonText, c.buttonText);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, c.highlight);
    palette.setColor(QPalette::HighlightedText, c.highlightedText);
    palette.setColor(QPalette::Link, c.link);
    palette.setColor(QPalette::LinkVisited, c.link);
    palette.setColor(QPalette::PlaceholderText, c.placeholder);
    palette.setColor(QPalette::Mid, c.mid);
    palette.setColor(QPalette::Midlight, c.mid.lighter(scheme == ViewScheme::dark ? 120 : 110));
    palette.setColor(QPalette::Dark, c.dark);
    palette.setColor(QPalette::Light, c.light);
    palette.setColor(QPalette::Shadow, c.shadow);
    palette.setColor(QPalette::ToolTipBase, c.toolTipBase);
    palette.setColor(QPalette::ToolTipText, c.toolTipText);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, c.disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, c.mid);
    return palette;
}

void applyViewLook(QApplication& application, ViewScheme scheme)
{
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        application.setStyle(new ViewStyle(fusion));
    application.setPalette(viewPalette(scheme));
}

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

} // namespace lumavoce
