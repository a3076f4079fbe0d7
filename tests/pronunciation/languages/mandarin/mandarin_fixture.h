#pragma once

// The fixture resource of the Mandarin segmenter, and variants of it with their digests.

#include "foundation/digest.h"
#include "pronunciation/languages/mandarin/mandarin_legacy_frontend.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace lumavoce::testing {

inline QByteArray readFixtureFile(const QString& name)
{
    QFile file(QStringLiteral(LUMAVOCE_FIXTURE_DIR "/mandarin/") + name);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name.toStdString();
    return file.readAll();
}

inline QByteArray mandarinFixtureBytes()
{
    return readFixtureFile(QStringLiteral("mandarin-fixture.json"));
}

inline QJsonObject mandarinFixtureObject()
{
    return QJsonDocument::fromJson(mandarinFixtureBytes()).object();
}

inline QByteArray bytesOf(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline Result<MandarinLegacyFrontend, MandarinFrontendFailure> loadBytes(const QByteArray& bytes)
{
    return MandarinLegacyFrontend::loadResources(bytes, hexDigest(sha256(bytes)));
}

// The fixture changed by `edit`, loaded with its own digest.
inline Result<MandarinLegacyFrontend, MandarinFrontendFailure> loadEdited(const std::function<void(QJsonObject&)>& edit)
{
    QJsonObject object = mandarinFixtureObject();
    edit(object);
    return loadBytes(bytesOf(object));
}

inline const MandarinLegacyFrontend& fixtureSegmenter()
{
    static const MandarinLegacyFrontend frontend = [] {
        auto loaded = loadBytes(mandarinFixtureBytes());
        if (!loaded)
            std::abort();
        return *loaded;
    }();
    return frontend;
}

// Replaces the value at `key` of the object at `path` (nested keys) within `root`.
inline void setNested(QJsonObject& root, const QStringList& path, const QJsonValue& value)
{
    if (path.size() == 1) {
        root.insert(path.front(), value);
        return;
    }
    QJsonObject inner = root.value(path.front()).toObject();
    setNested(inner, path.mid(1), value);
    root.insert(path.front(), inner);
}

} // namespace lumavoce::testing
