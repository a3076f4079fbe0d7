#pragma once

// Verification of the Japanese pack's pinned files before the analyser opens them: each file is
// opened below the models folder without following links, must be a regular file with one link
// and its pinned size, and is streamed through SHA-256 in 1 MiB pieces; only the kana reading
// resources are kept. MeCab reopens the dictionary by path, so the identities of the verified
// files are kept too, to be compared once it has opened them.
//
// Blocks: run it on the phonemizer's worker.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "pronunciation/languages/japanese/japanese_resource_pins.h"
#include "speech/optional/japanese_frontend_error.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <variant>

namespace lumavoce {

using JapanesePackFailure = std::variant<JapaneseFrontendError, CancellationError, SafeFileError>;

struct VerifiedJapanesePack {
    QByteArray resources;                   // the bytes of "Japanese/cutlet.json" that were hashed
    QMap<QString, FileIdentity> identities; // of every verified file, by relative path
};

Result<VerifiedJapanesePack, JapanesePackFailure> verifyJapanesePack(
    const SafeDirectory& modelsFolder, const QMap<QString, JapaneseResourcePins::Asset>& pins,
    const CancellationToken& token);

// invalidAsset unless every dictionary file is still the one that was verified.
Status<JapaneseFrontendError> checkDictionaryUnchanged(const SafeDirectory& modelsFolder,
                                                       const VerifiedJapanesePack& verified);

} // namespace lumavoce
