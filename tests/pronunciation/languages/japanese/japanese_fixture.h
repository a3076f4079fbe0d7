/*
 * Gives the Japanese tests one front end, decoded on first use from the fixture JSON and shared
 * from then on, and a way to pick the front end's own error out of a result.
 */
#pragma once

#include "pronunciation/languages/japanese/japanese_legacy_frontend.h"

#include <QFile>

namespace lumavoce {

inline QByteArray japaneseResourceBytes()
{
    QFile file(LUMAVOCE_FIXTURE_DIR "/japanese/Japanese/cutlet.json");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline const JapaneseLegacyFrontend& fixtureFrontend()
{
    static const JapaneseLegacyFrontend frontend =
        JapaneseLegacyFrontend::decodeResources(japaneseResourceBytes()).value();
    return frontend;
}

// Success and a cancellation both give an empty answer, so a test that must tell them apart has to
// look at the result as well.
template<class T>
std::optional<JapaneseFrontendError> frontendError(const Result<T, JapaneseFrontendFailure>& result)
{
    if (result)
        return std::nullopt;
    if (const auto* error = std::get_if<JapaneseFrontendError>(&result.error()))
        return *error;
    return std::nullopt;
}

} // namespace lumavoce
