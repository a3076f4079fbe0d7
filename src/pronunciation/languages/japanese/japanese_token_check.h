#pragma once

// Checks of the analyser's answer against the text it was given, and the Latin-script words
// that need an English reading.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "pronunciation/languages/japanese/japanese_legacy_frontend.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace lumavoce {

// The tokens cover `utf8` in order: each token's bytes are its surface, and only white space
// and line breaks lie before, between and after them. Otherwise invalidTokenization.
Status<JapaneseFrontendFailure> checkTokenCoverage(const QList<JapaneseMorphToken>& tokens, const QByteArray& utf8,
                                                   const CancellationToken& token = {});

// The distinct surfaces, in token order, that are plain ASCII and hold a letter: the words read
// through the English front end.
QStringList englishSurfaces(const QList<JapaneseMorphToken>& tokens);

} // namespace lumavoce
