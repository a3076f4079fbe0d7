#include "views/toolkit/text_styles.h"

#include <QFontInfo>
#include <QGuiApplication>

namespace lumavoce {

const QList<TextStyleEntry>& textStyleTable()
{
    static const QList<TextStyleEntry> table{
        {TextStyle::largeTitle, QStringLiteral("Large title"), 26, QFont::Normal},
        {TextStyle::title1, QStringLiteral("Title 1"), 22, QFont::Normal},
        {TextStyle::title2, QStringLiteral("Title 2"), 17, QFont::Normal},
        {TextStyle::title3, QStringLiteral("Title 3"), 15, QFont::Normal},
        {TextStyle::headline, QStringLiteral("Headline"), 13, QFont::DemiBold},
        {TextStyle::body, QStringLiteral("Body"), 13, QFont::Normal},
        {TextStyle::callout, QStringLiteral("Callout"), 12, QFont::Normal},
        {TextStyle::subheadline, QStringLiteral("Subheadline"), 11, QFont::Normal},
        {TextStyle::footnote, QStringLiteral("Footnote"), 10, QFont::Normal},
        {TextStyle::caption, QStringLiteral("Caption"), 10, QFont::Normal},
        {TextStyle::caption2, QStringLiteral("Caption 2"), 10, QFont::Normal},
    };
    return table;
}

const TextStyleEntry& textStyleEntry(TextStyle style)
{
    return textStyleTable().at(static_cast<int>(style));
}

QFont textFont(TextStyle style)
{
    return textFont(style, textStyleEntry(style).weight);
}

QFont textFont(TextStyle style, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(qRound(textStyleEntry(style).pixelSize));
    font.setWeight(weight);
    return font;
}

QFont monospacedDigitFont(TextStyle style, QFont::Weight weight)
{
    // The desktop's sans faces (DejaVu Sans, Cantarell, Noto Sans) draw equal-width digits by
    // default, and this Qt cannot ask for the "tnum" feature; the style's font is the answer.
    return textFont(style, weight);
}

QString serifFamily()
{
    QFont probe(QStringLiteral("serif"));
    probe.setStyleHint(QFont::Serif);
    return QFontInfo(probe).family();
}

QFont serifFont(qreal pixelSize, QFont::Weight weight)
{
    static const QString family = serifFamily(); // fontconfig's answer does not change while running
    QFont font(family);
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

QColor secondaryTextColor(const QPalette& palette)
{
    // Strong enough for small text to keep a 4.5:1 contrast on every background of both schemes,
    // the lighter pane of a dark tab page included.
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.72F);
    return color;
}

QColor tertiaryTextColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.38F);
    return color;
}

QColor materialColor(Material material, const QPalette& palette)
{
    QColor color = palette.color(QPalette::Window);
    color.setAlphaF(material == Material::regular ? 0.94F : 0.78F);
    return color;
}

} // namespace lumavoce
