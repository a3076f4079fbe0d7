#include "views/toolkit/plain_label.h"
#include "views/toolkit/sheet_frame.h"
#include "views/toolkit/text_styles.h"
#include "views/toolkit/view_notifications.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace lumavoce {
namespace {

TEST(PlainLabel, ShowsMarkupCharacterForCharacter)
{
    std::unique_ptr<QLabel> label(plainLabel(QStringLiteral("<b>x</b>")));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label->openExternalLinks());
    EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
    // As rich text the label would be one bold "x" wide; as plain text it is all eight glyphs.
    const int plainWidth = label->fontMetrics().horizontalAdvance(QStringLiteral("<b>x</b>"));
    EXPECT_GE(label->sizeHint().width(), plainWidth);
}

TEST(SheetFrame, IsWindowModalWithASemiboldTitleAndDoneClosesLikeEscape)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    for (const bool useEscape : {false, true}) {
        SheetFrame sheet(QStringLiteral("Reading <i>checks</i>"), &window);
        EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Reading <i>checks</i>"));
        EXPECT_EQ(sheet.titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(sheet.titleLabel()->font().pixelSize(), 17);
        EXPECT_EQ(sheet.titleLabel()->font().weight(), QFont::DemiBold);
        EXPECT_EQ(sheet.doneButton()->text(), QStringLiteral("Done"));
        QSignalSpy rejected(&sheet, &QDialog::rejected);
        sheet.open();
        ASSERT_TRUE(sheet.isVisible());
        if (useEscape)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            sheet.doneButton()->click();
        EXPECT_EQ(rejected.count(), 1) << "escape: " << useEscape;
        EXPECT_FALSE(sheet.isVisible());
    }
}

TEST(TextStyles, TableCoversEveryStyleInOrderAndTheSerifFaceIsFontconfigs)
{
    const auto& table = textStyleTable();
    ASSERT_EQ(table.size(), int(TextStyle::caption2) + 1);
    for (int index = 0; index < table.size(); ++index) {
        EXPECT_EQ(int(table.at(index).style), index);
        EXPECT_EQ(textFont(table.at(index).style).pixelSize(), qRound(table.at(index).pixelSize));
        if (index > 0) {
            EXPECT_LE(table.at(index).pixelSize, table.at(index - 1).pixelSize);
        }
    }
    EXPECT_EQ(textFont(TextStyle::headline).weight(), QFont::DemiBold);
    EXPECT_FALSE(serifFamily().isEmpty());
    EXPECT_EQ(QFontInfo(serifFont(20)).family(), serifFamily());
    QPalette palette;
    EXPECT_LT(tertiaryTextColor(palette).alphaF(), secondaryTextColor(palette).alphaF());
    EXPECT_LT(secondaryTextColor(palette).alphaF(), 1.0);
}

TEST(ViewNotifications, ReaderInteractionReachesAViewWithoutPayloadWithTrueAndWithFalse)
{
    ViewNotifications centre;
    QList<std::optional<bool>> seen;
    QList<int> entryCounts;
    QObject view;
    QObject::connect(&centre, &ViewNotifications::posted, &view, [&](const QString& name, const QVariantMap& info) {
        if (name != notificationNames::readerInteraction)
            return;
        seen << ViewNotifications::textSelectionOf(info);
        entryCounts << info.size();
    });
    centre.postReaderInteraction();
    centre.postReaderInteraction(true);
    centre.postReaderInteraction(false);
    centre.post(notificationNames::findInBook);
    EXPECT_EQ(seen, (QList<std::optional<bool>>{std::nullopt, true, false}));
    EXPECT_EQ(entryCounts, (QList<int>{0, 1, 1}));
    // An entry of another type is no selection state.
    EXPECT_EQ(ViewNotifications::textSelectionOf({{textSelectionKey, QStringLiteral("yes")}}), std::nullopt);
}

} // namespace
} // namespace lumavoce
