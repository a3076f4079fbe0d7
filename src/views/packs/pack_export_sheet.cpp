#include "views/packs/pack_export_sheet.h"

#include "views/packs/file_manager_reveal.h"
#include "views/packs/pack_row_texts.h"
#include "views/packs/reusable_copy.h"
#include "views/toolkit/plain_label.h"
#include "views/toolkit/text_styles.h"
#include "views/view_symbols.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace lumavoce {

SaveLocationChooser platformSaveLocationChooser()
{
    return [](QWidget* parent, const QString& suggestedName) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getSaveFileName(parent, packRowText::shareCopy(), folder + QLatin1Char('/') + suggestedName,
                                            QStringLiteral("ZIP (*.zip)"));
    };
}

PackExportSheet::PackExportSheet(const QString& archivePath, SaveLocationChooser chooser, QDBusConnection bus,
                                 UrlOpener& opener, QWidget* parent)
    : SheetFrame(packRowText::exportHeading(), parent)
    , m_archive(archivePath)
    , m_chooser(std::move(chooser))
    , m_revealer(new FileManagerReveal(std::move(bus), opener, this))
{
    setObjectName(QStringLiteral("packExportSheet"));
    setFixedWidth(width);
    QVBoxLayout* content = contentLayout();
    content->setSpacing(18);
    QLabel* explanation = plainLabel(packRowText::exportExplanation());
    explanation->setWordWrap(true);
    QPalette palette = explanation->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(palette));
    explanation->setPalette(palette);
    content->addWidget(explanation);

    auto* actions = new QHBoxLayout;
    m_share = new QPushButton(packRowText::shareCopy());
    m_share->setObjectName(QStringLiteral("shareReusableCopy"));
    const QPalette& own = this->palette();
    m_share->setIcon(symbolIcon(QStringLiteral("square-arrow-up"), own.color(QPalette::ButtonText),
                                own.color(QPalette::Disabled, QPalette::ButtonText)));
    actions->addWidget(m_share, 0, Qt::AlignVCenter);
    m_reveal = new QPushButton(packRowText::showInFileManager());
    m_reveal->setObjectName(QStringLiteral("showInFileManager"));
    actions->addWidget(m_reveal, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    content->addLayout(actions);

    m_error = plainLabel(QString());
    m_error->setWordWrap(true);
    m_error->setFont(textFont(TextStyle::caption));
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x2c, 0x20));
    m_error->setPalette(red);
    m_error->hide();
    content->addWidget(m_error);

    connect(m_share, &QPushButton::clicked, this, &PackExportSheet::saveCopy);
    connect(m_reveal, &QPushButton::clicked, this, [this] { m_revealer->reveal(m_archive); });
}

void PackExportSheet::saveCopy()
{
    if (!m_chooser)
        return;
    const QString destination = m_chooser(this, QFileInfo(m_archive).fileName());
    if (destination.isEmpty())
        return;
    const auto saved = saveReusableCopy(m_archive, destination);
    m_error->setText(saved ? QString() : packRowText::copySaveFailed());
    m_error->setVisible(!saved);
}

} // namespace lumavoce
