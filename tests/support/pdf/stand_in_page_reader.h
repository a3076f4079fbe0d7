#pragma once

// A stand-in for the PDF page reader program: a shell script with the given body, for tests of
// readers that never answer or die. Include as "support/pdf/stand_in_page_reader.h".

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace lumavoce::testing {

class StandInPageReader {
public:
    // A reader that answers nothing, ever, and ignores SIGTERM: a page poppler never finishes.
    static QByteArray neverAnswers() { return "trap '' TERM\nexec sleep 3600"; }

    explicit StandInPageReader(const QByteArray& body)
    {
        QFile file(m_folder.filePath(QStringLiteral("reader")));
        if (file.open(QIODevice::WriteOnly))
            file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString program() const { return m_folder.filePath(QStringLiteral("reader")); }

private:
    QTemporaryDir m_folder;
};

} // namespace lumavoce::testing
