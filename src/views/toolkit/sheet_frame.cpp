#include "views/toolkit/sheet_frame.h"

#include "views/toolkit/plain_label.h"
#include "views/toolkit/text_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumavoce {

SheetFrame::SheetFrame(const QString& title, QWidget* parent)
    : QDialog(parent)
    , m_title(plainLabel(title, this))
    , m_done(new QPushButton(tr("Done"), this))
    , m_content(new QVBoxLayout)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    m_title->setFont(textFont(TextStyle::title2, QFont::DemiBold));
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_done->setObjectName(QStringLiteral("sheetDone"));
    // Escape already rejects a QDialog; Done does the same, and Return must not close the sheet.
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);

    auto* header = new QHBoxLayout;
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_done);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(14);
    layout->addLayout(header);
    layout->addLayout(m_content, 1);
}

} // namespace lumavoce
