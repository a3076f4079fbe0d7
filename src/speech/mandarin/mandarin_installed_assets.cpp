#include "speech/mandarin/mandarin_installed_assets.h"

#include <QDir>
#include <QFileInfo>

namespace lumavoce {

// MandarinResourcePins::shipped() is generated with the resource file (resources/mandarin).

Result<QByteArray, EngineError> MandarinInstalledAssets::readFile(const QString& name, qint64 expectedBytes,
                                                                  const SafeDirectory& folder,
                                                                  const CancellationToken& token)
{
    if (token.isCancelled())
        return fail(CancellationError{});
    // Read through one descriptor opened without following links: a regular file with one link
    // (a second link would let another name change the pinned file), at most the pinned size;
    // `token` is checked after each piece, so a cancelled load stops mid-file.
    auto contents = folder.readFile(name, FileReadOptions{expectedBytes, LinkPolicy::singleLink, false, token});
    if (!contents) {
        switch (contents.error().kind) {
        case SafeFileError::Kind::notFound:
            return fail(ONNXMandarinError::assetsUnavailable);
        case SafeFileError::Kind::symbolicLink:
        case SafeFileError::Kind::notRegularFile:
        case SafeFileError::Kind::multipleLinks:
        case SafeFileError::Kind::tooLarge:
        case SafeFileError::Kind::accessDenied:
        case SafeFileError::Kind::invalidName:
            return fail(ONNXMandarinError::unsafeAsset);
        case SafeFileError::Kind::changedWhileReading:
            return fail(ONNXMandarinError::invalidAsset);
        case SafeFileError::Kind::cancelled:
            return fail(CancellationError{});
        default:
            return fail(contents.error());
        }
    }
    if (contents->bytes.size() != expectedBytes)
        return fail(ONNXMandarinError::unsafeAsset);
    if (token.isCancelled())
        return fail(CancellationError{});
    return std::move(contents->bytes);
}

Result<MandarinInstalledAssets::Loaded, EngineError> MandarinInstalledAssets::load(
    const QUrl& folder, const MandarinResourcePins& pins, const MandarinFrontendLoader& loader,
    const QList<SelectedLanguagePack>& catalog, const CancellationToken& token)
{
    if (token.isCancelled())
        return fail(CancellationError{});
    if (!folder.isLocalFile())
        return fail(ONNXMandarinError::unsafeAsset);
    const QString path = folder.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return fail(ONNXMandarinError::assetsUnavailable);
    // The folder is named by its canonical path: no link on the way, no "." or "..".
    if (info.isSymLink() || !info.isDir() || info.canonicalFilePath() != QDir::cleanPath(path) || path.contains(u"/./")
        || path.contains(u"/../"))
        return fail(ONNXMandarinError::unsafeAsset);
    auto directory = SafeDirectory::openRoot(path);
    if (!directory) {
        return fail(directory.error().kind == SafeFileError::Kind::notFound ? ONNXMandarinError::assetsUnavailable
                                                                            : ONNXMandarinError::unsafeAsset);
    }
    auto resources = readFile(mandarinResourceFileName, pins.resourceBytes, *directory, token);
    if (!resources)
        return resources.failure();
    auto voiceBytes = readFile(mandarinVoiceID + QStringLiteral(".bin"), kokoroStyleBytes, *directory, token);
    if (!voiceBytes)
        return voiceBytes.failure();
    auto frontend = loader.loadResources(*resources, pins.resourceSha256, token);
    if (!frontend)
        return frontend.failure();
    auto voice = VerifiedKokoroVoice::load(*voiceBytes, mandarinVoiceID, token, catalog);
    if (!voice)
        return fail(std::visit([](const auto& error) { return EngineError(error); }, voice.error()));
    if (token.isCancelled())
        return fail(CancellationError{});
    return Loaded{std::move(*frontend), std::move(*voice)};
}

} // namespace lumavoce
