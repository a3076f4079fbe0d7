/*
 * Checks the pinned files one by one against their size and SHA-256, and stops at the first that
 * fails. What passes is gathered in a VerifiedJapanesePack: the bytes of the resources file and
 * the identity of each file. The second check takes that record and looks the dictionary files up
 * again, so it has to run after the analyser has opened them.
 */
#include "pronunciation/languages/japanese/japanese_pack_verification.h"

#include "foundation/digest.h"

namespace lumavoce {

namespace {

// Sorts file errors into three outcomes: a file refused for what or where it is becomes
// unsafeAsset, one that changed during the read becomes invalidAsset, and a cancelled read becomes
// a CancellationError. Other I/O errors are passed on whole, so the caller still sees their cause.
JapanesePackFailure classify(const SafeFileError& error)
{
    using Kind = SafeFileError::Kind;
    switch (error.kind) {
    // A missing or unreadable file is reported just like a link or a file of the wrong kind.
    case Kind::notFound:
    case Kind::accessDenied:
    case Kind::symbolicLink:
    case Kind::notRegularFile:
    case Kind::notDirectory:
    case Kind::multipleLinks:
    case Kind::tooLarge:
    case Kind::invalidName:
        return JapaneseFrontendError::unsafeAsset;
    case Kind::changedWhileReading:
        return JapaneseFrontendError::invalidAsset;
    case Kind::cancelled:
        return CancellationError{};
    case Kind::alreadyExists:
    case Kind::ioFailure:
        break;
    }
    return error;
}

} // namespace

Result<VerifiedJapanesePack, JapanesePackFailure> verifyJapanesePack(
    const SafeDirectory& modelsFolder, const QMap<QString, JapaneseResourcePins::Asset>& pins,
    const CancellationToken& token)
{
    VerifiedJapanesePack verified;
    for (auto it = pins.begin(); it != pins.end(); ++it) {
        if (token.isCancelled())
            return fail(CancellationError{});
        const FileReadOptions options{it.value().bytes, LinkPolicy::singleLink, true, token};
        const bool keep = it.key() == QLatin1String(JapaneseResourcePins::resourcesFile);
        QByteArray digest;
        FileIdentity identity;
        if (keep) {
            auto contents = modelsFolder.readFile(it.key(), options);
            if (!contents)
                return fail(classify(contents.error()));
            // The bytes that were hashed are the ones kept, so the resources are never read a
            // second time from disk.
            verified.resources = std::move(contents->bytes);
            digest = contents->sha256;
            identity = contents->identity;
        } else {
            auto file = modelsFolder.digestFile(it.key(), options);
            if (!file)
                return fail(classify(file.error()));
            digest = file->sha256;
            identity = file->identity;
        }
        // A file of another size is not the pinned one, whatever its contents.
        if (identity.size != it.value().bytes)
            return fail(JapaneseFrontendError::unsafeAsset);
        // The pin is hexadecimal text, so the raw digest is converted first; the comparison is
        // exact, and letter case counts.
        if (hexDigest(digest).toLatin1() != it.value().sha256)
            return fail(JapaneseFrontendError::invalidAsset);
        verified.identities.insert(it.key(), identity);
    }
    // Without this entry the loop would end well with `resources` still empty. An empty pin table
    // is refused here too.
    if (!pins.contains(QLatin1String(JapaneseResourcePins::resourcesFile)))
        return fail(JapaneseFrontendError::invalidAsset);
    return verified;
}

Status<JapaneseFrontendError> checkDictionaryUnchanged(const SafeDirectory& modelsFolder,
                                                       const VerifiedJapanesePack& verified)
{
    // The closing slash keeps a sibling such as "Japanese/UniDicOld/x" from matching. The
    // resources file is skipped because its bytes are already in memory.
    const QString prefix = QLatin1String(JapaneseResourcePins::dictionaryFolder) + u'/';
    for (auto it = verified.identities.begin(); it != verified.identities.end(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        // A file that can no longer be looked up counts as changed.
        const auto now = modelsFolder.fileIdentity(it.key());
        if (!now || *now != it.value())
            return fail(JapaneseFrontendError::invalidAsset);
    }
    return Success{};
}

} // namespace lumavoce
