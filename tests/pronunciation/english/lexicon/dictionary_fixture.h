/*
 * Writes dictionary files into a temporary folder and records a pin for each, so that a loader
 * given path() and pins() finds the two in agreement until a test alters one. The JSON overload of
 * write serializes compactly and hands over to the byte overload. The folder is deleted with its
 * object, so files have to be loaded before that.
 */
#pragma once

#include "foundation/digest.h"
#include "pronunciation/english/lexicon/data_resources_util.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace lumavoce::testing {

// A folder of small dictionary files, each pinned by the size and digest it was written with.
class DictionaryFolder {
public:
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    const DataResourcesUtil::ExpectedAssets& pins() const { return m_pins; }
    DataResourcesUtil::ExpectedAssets& pins() { return m_pins; }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(filePath(name));
        // Leaves the pins as they were when the file cannot be opened.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(bytes);
        file.close();
        m_pins.insert(name, {bytes.size(), hexDigest(sha256(bytes))});
    }

    void write(const QString& name, const QJsonObject& object)
    {
        write(name, QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

private:
    QTemporaryDir m_dir;
    DataResourcesUtil::ExpectedAssets m_pins;
};

} // namespace lumavoce::testing
