// The view toolkit's screens: the sheet frame with its header, and a sample page of every text
// style of the table.

#include "shot_registry.h"

#include "views/toolkit/plain_label.h"
#include "views/toolkit/sheet_frame.h"
#include "views/toolkit/text_styles.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumavoce::shots {

namespace {

std::unique_ptr<QWidget> sheetWindow(const ShotEnvironment&)
{
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(plainLabel(QStringLiteral("The window behind the sheet")));
    layout->addStretch();
    return window;
}

void openSheet(QWidget& window)
{
    auto* sheet = new SheetFrame(QStringLiteral("Reading checks"), &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* text = plainLabel(QStringLiteral("What this sheet shows goes here, under the header row. "
                                           "Done and the Escape key close it."),
                            sheet);
    text->setWordWrap(true);
    sheet->contentLayout()->addWidget(text);
    sheet->contentLayout()->addStretch();
    sheet->resize(520, 300);
    sheet->open();
    sheet->move(window.geometry().center() - QPoint(260, 150));
}

std::unique_ptr<QWidget> textStyles(const ShotEnvironment&)
{
    auto window = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(window.get());
    grid->setContentsMargins(28, 24, 28, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    int row = 0;
    for (const TextStyleSpec& spec : textStyleTable()) {
        auto* name = plainLabel(QStringLiteral("%1 · %2 px").arg(spec.name).arg(spec.pixelSize), window.get());
        name->setFont(textFont(TextStyle::caption));
        QPalette secondary = name->palette();
        secondary.setColor(QPalette::WindowText, secondaryTextColor(secondary));
        name->setPalette(secondary);
        auto* sample = plainLabel(QStringLiteral("The lamp was lit at sunset"), window.get());
        sample->setFont(textFont(spec.style));
        grid->addWidget(name, row, 0);
        grid->addWidget(sample, row, 1);
        ++row;
    }
    auto* serif = plainLabel(QStringLiteral("Serif (%1) · The lamp was lit an hour before sunset").arg(serifFamily()),
                             window.get());
    serif->setFont(serifFont(20));
    grid->addWidget(serif, row++, 0, 1, 2);
    auto* secondary = plainLabel(QStringLiteral("Secondary text colour"), window.get());
    QPalette palette = secondary->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(palette));
    secondary->setPalette(palette);
    grid->addWidget(secondary, row, 0);
    auto* tertiary = plainLabel(QStringLiteral("Tertiary text colour"), window.get());
    palette.setColor(QPalette::WindowText, tertiaryTextColor(tertiary->palette()));
    tertiary->setPalette(palette);
    grid->addWidget(tertiary, row++, 1);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    return window;
}

void addToolkitShots(ShotRegistry& registry)
{
    registry.add(
        {QStringLiteral("toolkit"), QStringLiteral("sheet-frame"), QSize(720, 460), sheetWindow, openSheet, 150});
    registry.add({QStringLiteral("toolkit"), QStringLiteral("text-styles"), QSize(720, 520), textStyles, {}, 50});
}

const ShotGroup toolkitShots("toolkit", addToolkitShots);

} // namespace

} // namespace lumavoce::shots
