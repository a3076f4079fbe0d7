#include "views/toolkit/plain_label.h"
#include "views/toolkit/sheet_frame.h"
#include "views/toolkit/text_styles.h"
#include "services/notifications/desktop_notifications.h"
#include "views/toolkit/window_placement.h"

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

TEST(PlainLabel, LongFileNamesWrapInsideTheirLabel)
{
    const QString z = QString(QChar(0x200B));
    struct Case {
        QString text;
        QString wrapped;
    };
    const QString pair = QStringLiteral("\U0001F600");
    const Case cases[] = {
        {QStringLiteral("deb_debmake-doc.pdf"), QStringLiteral("deb_") + z + "debmake-" + z + "doc." + z + "pdf"},
        {QStringLiteral("a. b"), QStringLiteral("a. b")},
        {QString(30, u'x'), QString(24, u'x') + z + QString(6, u'x')},
        {QString(23, u'x') + pair + "y", QString(23, u'x') + pair + z + "y"},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrappableText(c.text), c.wrapped) << c.text.toStdString();

    // A word-wrapped label of a long name fits a narrow width instead of widening past it.
    const QString name = QStringLiteral("deb_debmake-doc_a_very_long_name_without_spaces_at_all_0123456789.pdf: "
                                        "The file is not a PDF.");
    std::unique_ptr<QLabel> label(plainLabel(wrappableText(name)));
    label->setWordWrap(true);
    EXPECT_LT(label->minimumSizeHint().width(), 200);
}

TEST(WindowPlacement, CentredOverItsOwnerAndInsideTheScreen)
{
    const QRect screen(0, 0, 1440, 900);
    struct Case {
        QRect owner;
        QSize size;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(100, 50, 1180, 790), QSize(590, 522), QRect(395, 184, 590, 522)},
        // An owner near the bottom edge: moved up so the bottom stays on screen.
        {QRect(200, 600, 1180, 790), QSize(590, 522), QRect(495, 378, 590, 522)},
        // An owner off the left edge.
        {QRect(-900, 100, 1000, 700), QSize(590, 522), QRect(0, 189, 590, 522)},
        // Larger than the screen: its top-left corner stays visible.
        {QRect(0, 0, 1440, 900), QSize(1600, 1000), QRect(0, 0, 1600, 1000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centredFrame(c.size, c.owner, screen), c.expected) << c.owner.x() << "," << c.owner.y();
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

TEST(DesktopNotifications, ReaderInteractionReachesAViewWithoutPayloadWithTrueAndWithFalse)
{
    DesktopNotifications centre;
    QList<std::optional<bool>> seen;
    QList<int> entryCounts;
    QObject view;
    QObject::connect(&centre, &DesktopNotifications::posted, &view, [&](const QString& name, const QVariantMap& info) {
        if (name != DesktopNotifications::readerInteraction)
            return;
        seen << DesktopNotifications::textSelectionOf(info);
        entryCounts << info.size();
    });
    centre.postReaderInteraction();
    centre.postReaderInteraction(true);
    centre.postReaderInteraction(false);
    centre.post(DesktopNotifications::findInBook);
    EXPECT_EQ(seen, (QList<std::optional<bool>>{std::nullopt, true, false}));
    EXPECT_EQ(entryCounts, (QList<int>{0, 1, 1}));
    // An entry of another type is no selection state.
    EXPECT_EQ(DesktopNotifications::textSelectionOf({{DesktopNotifications::textSelectionKey, QStringLiteral("yes")}}),
              std::nullopt);
}

} // namespace
} // namespace lumavoce
