#include "views/library/library_file_picker.h"

#include <QFileDialog>
#include <QPointer>

namespace lumavoce {

void DialogFilePicker::open(QWidget* parent, std::function<void(const QList<QUrl>&)> closed)
{
    auto* dialog = new QFileDialog(parent, QObject::tr("Import PDF or EPUB"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Both cases of each extension: some platforms' dialogs compare filters case-sensitively.
    dialog->setNameFilter(QObject::tr("PDF or EPUB") + QStringLiteral(" (*.pdf *.PDF *.epub *.EPUB *.Pdf *.Epub)"));
    m_open = true;
    auto finished = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [this, dialog, closed, finished](int result) {
        if (*finished)
            return;
        *finished = true;
        m_open = false;
        closed(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
    });
    dialog->open();
}

} // namespace lumavoce
