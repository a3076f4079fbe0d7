#pragma once

// The file rules of the English phonemizer's preparation, over the "NeuralReaderAssets" folder:
// the folder itself, asset names, bounded reads of small files, pinned small files and pinned
// model files, and the cross-check of "manifest.json" against the program's pin table.
//
// All of them block: they run on the phonemizer's serial worker.

#include "foundation/cancellation.h"
#include "foundation/result.h"
#include "pronunciation/english/lexicon/data_resources_util.h"
#include "speech/kokoro/native_english_phonemizer_error.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace lumavoce {

using G2PAssetFailure = std::variant<NativeEnglishPhonemizerError, CancellationError>;
using G2PExpectedAssets = DataResourcesUtil::ExpectedAssets;

inline constexpr qint64 g2pManifestCap = 65536;
inline constexpr qint64 g2pConfigurationCap = 8192;

// A missing folder is assetsUnavailable; one that is no directory, or a symbolic link, is
// unsafeAsset.
Status<G2PAssetFailure> validateAssetsFolder(const QString& folder);

// The path of `name` directly in `folder`: 1 to 64 UTF-8 bytes, not "." or "..", no "/", "\" or
// ":"; else unsafeAsset.
Result<QString, G2PAssetFailure> validateG2PAssetName(const QString& name, const QString& folder);

// A regular file (not a link) of at most `cap` bytes, read whole; else unsafeAsset.
Result<QByteArray, G2PAssetFailure> readBoundedAsset(const QString& path, qint64 cap, const CancellationToken& token);

// A small pinned file: a regular file of exactly the pinned size and digest, read under `cap`;
// a differing kind, size or digest is assetIntegrityFailure.
Result<QByteArray, G2PAssetFailure> readPinnedAsset(const QString& name, const DataResourcesUtil::ExpectedAsset& pin,
                                                    const QString& folder, qint64 cap, const CancellationToken& token);

// A pinned model file streamed through SHA-256; a differing size or digest is
// assetIntegrityFailure. The verified bytes are returned so that the model is built from exactly
// what was checked, never reopened by path.
Result<QByteArray, G2PAssetFailure> verifyPinnedFile(const QString& path, const DataResourcesUtil::ExpectedAsset& pin,
                                                     const CancellationToken& token);

// The regular file at `path` (a link not followed) has exactly `bytes` bytes; else
// assetIntegrityFailure.
Status<G2PAssetFailure> checkPinnedSize(const QString& path, qint64 bytes);

// "manifest.json" must have "schemaVersion" 1 and list in "g2pAssets" exactly the assets of
// `pins`, each once, with their sizes and digests; else assetsInvalid.
Status<G2PAssetFailure> readG2PManifest(const QString& folder, const G2PExpectedAssets& pins,
                                        const CancellationToken& token);

} // namespace lumavoce
